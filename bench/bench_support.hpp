// What every benchmark needs: reproducible bytes, rounds in which ours and the tool we compare against take
// turns, min / median / max of each, and running that tool (or the launcher itself) as a child process.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline std::string random_bytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string out(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

inline void must(bool ok, const std::string& what) {
  if (!ok) {
    fmt::print(stderr, "bench failed: {}\n", what);
    std::exit(1);
  }
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
  must(!v.empty(), "no rounds");
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

// One contestant of a comparison. `fresh` runs untimed before each of its runs: every run writes new files,
// since replacing existing ones makes some file systems write back data at the rename (ext4's auto_da_alloc),
// which would favour whoever came first.
// `ours` marks our own code; the first contestant's and every other one's of ours ratios are taken to each tool
// marked `compared` (a contestant that only shows a bound, such as the server alone, is not).
struct Contestant {
  std::string name;
  std::function<void()> run;
  std::function<void()> fresh = {};
  bool ours = false;
  bool compared = true;
  std::vector<double> ms = {};
};

// `rounds` rounds, each running every contestant once in turn, so a change in the machine's load falls on all
// of them alike.
inline void take_turns(int rounds, std::vector<Contestant>& contestants) {
  for (int r = 0; r < rounds; ++r) {
    for (auto& c : contestants) {
      if (c.fresh) c.fresh();
      const auto start = Clock::now();
      c.run();
      c.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
}

inline void print_header(int rounds) {
  fmt::print("{:<76} {:>9} {:>9} {:>9}   ({} rounds, ms)\n", "", "min", "median", "max", rounds);
}

inline void print_row(const std::string& name, const Spread& s) {
  fmt::print("  {:<74} {:>9.1f} {:>9.1f} {:>9.1f}\n", name, s.min, s.median, s.max);
}

inline void print_ratio(const std::string& name, const Spread& s) {
  fmt::print("  {:<74} {:>9.2f} {:>9.2f} {:>9.2f}  x\n", name, s.min, s.median, s.max);
}

// Each contestant's times, then the ratio of ours (the first contestant, and any other marked `ours`) to each
// compared tool, taken round by round.
inline void print_comparison(const std::string& title, const std::vector<Contestant>& contestants) {
  fmt::print("{}\n", title);
  for (const auto& c : contestants) print_row(c.name, spread(c.ms));
  const bool several = std::count_if(contestants.begin() + 1, contestants.end(), [](auto& c) { return c.ours; }) > 0;
  for (std::size_t o = 0; o < contestants.size(); ++o) {
    const auto& ours = contestants[o];
    if (o > 0 && !ours.ours) continue;
    for (std::size_t i = 1; i < contestants.size(); ++i) {
      const auto& tool = contestants[i];
      if (tool.ours || !tool.compared) continue;
      std::vector<double> ratio;
      for (std::size_t r = 0; r < ours.ms.size(); ++r) ratio.push_back(ours.ms[r] / tool.ms[r]);
      print_ratio((several ? ours.name + " / " : std::string("ratio to ")) + tool.name, spread(ratio));
    }
  }
}

inline void run_tool(const std::vector<std::string>& argv) {
  auto out = platform::run_capture(argv);
  must(out && out->exit_code == 0, argv[0] + (out ? ": " + out->err : ": " + out.error()));
}

// Runs a program with standard input from `input` and the given variables added to the environment; answers its
// peak resident memory in KiB. That is the last VmHWM read while it ran (the rusage of a child forked from this
// process would count this process's own pages too), so the input should end with a short wait. Its output goes
// to `output`; it must exit with `exit_code`.
inline long peak_rss_kib(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::string& output = "/dev/null", int exit_code = 0) {
  int exec_pipe[2];
  must(::pipe2(exec_pipe, O_CLOEXEC) == 0, "pipe");
  pid_t pid = ::fork();
  must(pid >= 0, "fork");
  if (pid == 0) {
    int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Until the exec the child's pages are this process's; the pipe's end closes with the exec.
  ::close(exec_pipe[1]);
  char byte;
  while (::read(exec_pipe[0], &byte, 1) < 0 && errno == EINTR) {}
  ::close(exec_pipe[0]);
  const std::string status_file = fmt::format("/proc/{}/status", pid);
  long peak = 0;
  int status = 0;
  while (true) {
    {
      std::ifstream in(status_file);
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) peak = std::max(peak, std::strtol(line.c_str() + 6, nullptr, 10));
    }
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    must(done >= 0, "waitpid");
    if (done == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  must(WIFEXITED(status) && WEXITSTATUS(status) == exit_code, argv[0] + " failed");
  return peak;
}

inline std::size_t cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The first line of /proc/loadavg, to show how busy the machine was.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return fmt::format("{} {} {}", a, b, c);
}

}  // namespace bench
