/*
 * Runs the command runner as a child process and hands back what it printed. run_runner stores the
 * script in a temporary file, goes through env and sh, and waits for the child to end by itself;
 * its output is cut by complete_lines and parsed as JSON. kill_runner spawns the binary with no
 * shell between, so the pid it kills is the runner's own.
 */
#include "support/runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace testing_support {

std::vector<json::Doc> RunnerResult::answers() const {
  std::vector<json::Doc> out;
  for (const auto& l : lines)
    if (l.contains("command")) out.push_back(l);
  return out;
}

std::vector<json::Doc> RunnerResult::events(std::string_view name) const {
  std::vector<json::Doc> out;
  for (const auto& l : lines)
    if (l.contains("event") && l["event"] == name) out.push_back(l["payload"]);
  return out;
}

RunnerResult run_runner(const RunnerOptions& options, const std::string& script) {
  TempDir scratch;
  auto input = scratch / "script.txt";
  write_text(input, script);
  std::vector<std::string> argv = {"env", "XDG_CONFIG_HOME=" + options.config_home.string(),
                                   "XDG_DATA_HOME=" + options.data_home.string()};
  for (const auto& e : options.env) argv.push_back(e);
  // sh takes the script path as $0 and the binary with its flags as "$@", so a flag -x runs as:
  // binary -x - < script.txt. exec replaces the shell, so the exit code and signal are the
  // runner's.
  argv.insert(argv.end(),
              {"sh", "-c", options.shell_prefix + "exec \"$@\" - < \"$0\"", input.string(), LAUNCHER_CMD_BINARY});
  for (const auto& f : options.flags) argv.push_back(f);
  RunnerResult result;
  auto out = platform::run_capture(argv);
  if (!out) {
    result.err = out.error();
    return result;
  }
  result.exit_code = out->exit_code;
  result.signal = out->signal;
  result.err = out->err;
  for (auto line : complete_lines(out->out))
    if (auto doc = json::parse_document(line)) result.lines.push_back(*doc);
  return result;
}

std::string kill_runner(const RunnerOptions& options, const std::filesystem::path& script, std::string_view wait_for,
                        std::chrono::microseconds pause) {
  int out[2];
  // Close-on-exec keeps a runner spawned by another thread from inheriting this write end and
  // holding the pipe open after the kill; dup2 clears the flag on the child's descriptor 1.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + options.config_home.string(),
                                       "XDG_DATA_HOME=" + options.data_home.string()};
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("XDG_")) env_text.emplace_back(*e);
  for (const auto& e : options.env) env_text.push_back(e);
  std::vector<char*> envp;
  // The pointers are taken once env_text is complete: growing it could move the strings they point
  // into.
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {LAUNCHER_CMD_BINARY};
  args.insert(args.end(), options.flags.begin(), options.flags.end());
  args.emplace_back("-");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  // The parent's own write end must be closed too, or the reads below would never reach end of
  // file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string output;
  if (rc != 0) {
    ::close(out[0]);
    return output;
  }
  char buf[4096];
  for (;;) {
    // An empty wait_for is found at 0, so the first line break ends the wait. The search covers
    // the whole output each round because the marker may be split between two reads.
    auto at = output.find(wait_for);
    if (at != std::string::npos && output.find('\n', at + wait_for.size()) != std::string::npos) break;
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(pause);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  return output;
}

// The views point into text, which must outlive them. "a\nb\nc" gives "a" and "b".
std::vector<std::string_view> complete_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0, eol; (eol = text.find('\n', pos)) != std::string_view::npos; pos = eol + 1)
    lines.push_back(text.substr(pos, eol - pos));
  return lines;
}

}  // namespace testing_support
