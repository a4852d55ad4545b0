// Headless command runner: runs commands of the real command table against the real saved state and prints
// every answer and every event as one JSON line.
//
//   launcher-cmd [options] NAME [ARGS-JSON]     one command; exit status 0 when it answered a value
//   launcher-cmd [options] -                    lines from standard input, each one of:
//       NAME [ARGS-JSON]                        run a command and wait for its answer
//       :wait EVENT [SECONDS]                   wait until that event has been emitted (default 60 s)
//       :sleep MILLISECONDS
//       :setup                                  run the setup hook and its main-loop timers
//   At the end the exit run event is delivered, as when the window closes. A command that restarts the
//   application (a successful update) answers nothing: the runner prints the restart and ends there.
//
// Options: --endpoint NAME=VALUE (an endpoint of the build, e.g. mojang_meta_url), --target-os linux|macos,
// --executable PATH (the launcher file an update replaces; by default none, so the runner never replaces itself).
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/backend.hpp"
#include "app/startup.hpp"
#include "json/strict.hpp"
#include "tools/recording_shell.hpp"

namespace {

// Lines leave from a thread of their own, in the order they were printed and each made there: a burst of
// events (a phase telling hundreds of counts at once) goes out in a few writes instead of one each, and the
// thread that emits them does not wait for the pipe.
class LineOut {
 public:
  void print(std::function<json::Doc()> line) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(line));
      ++printed_;
      if (!writer_.joinable()) writer_ = std::thread([this] { write_lines(); });
    }
    more_.notify_one();
  }

  // Returns once every line printed so far has been written.
  void drain() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = printed_;
    written_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  void write_lines() {
    std::unique_lock lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return !pending_.empty(); });
      auto batch = std::exchange(pending_, {});
      lock.unlock();
      std::string text;
      for (const auto& line : batch) text += json::dump_compact(line()) + '\n';
      std::cout << text << std::flush;
      lock.lock();
      done_ += batch.size();
      written_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable more_, written_;
  std::vector<std::function<json::Doc()>> pending_;
  std::uint64_t printed_ = 0, done_ = 0;
  std::thread writer_;
};

// Never destroyed: the game's readers may still print while the process ends.
LineOut& out = *new LineOut;

json::Doc as_json(const std::string& text) {
  auto v = json::parse_document(text);
  return v ? *v : json::Doc(text);
}

enum class Ran { answered_value, answered_error, restarted };

Ran run_command(app::Backend& backend, tools::RecordingShell& shell, const std::string& name, const std::string& args) {
  auto answered = std::make_shared<std::promise<app::Answer>>();
  auto result = answered->get_future();
  const auto restarts = shell.calls_of("restart").size();
  backend.invoke(name, args, [answered](app::Answer a) { answered->set_value(std::move(a)); });
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (shell.calls_of("restart").size() > restarts) return Ran::restarted;
  }
  app::Answer a = result.get();
  json::Doc line = json::Doc::object();
  line["command"] = name;
  line["ok"] = a.ok;
  if (a.ok) line["value"] = as_json(a.text);
  else line["error"] = a.text;
  out.print([line = std::move(line)] { return line; });
  out.drain();  // answered before the next command runs
  return a.ok ? Ran::answered_value : Ran::answered_error;
}

// A whole number or decimal that is the whole text, and not negative; else nothing.
std::optional<double> number_of(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !(value >= 0) || value > 1e9) return std::nullopt;
  return value;
}

int usage() {
  std::cerr << "usage: launcher-cmd [--endpoint NAME=VALUE]... [--target-os linux|macos] [--executable PATH] "
               "(NAME [ARGS-JSON] | -)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  app::ignore_write_signals();
  app::Config config = app::built_in_config();
  std::filesystem::path executable;
  int i = 1;
  for (; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--endpoint" && i + 1 < argc) {
      std::string kv = argv[++i];
      auto eq = kv.find('=');
      if (eq == std::string::npos || !app::set_endpoint(config.endpoints, kv.substr(0, eq), kv.substr(eq + 1))) {
        std::cerr << "launcher-cmd: unknown endpoint " << kv << '\n';
        return 2;
      }
    } else if (opt == "--executable" && i + 1 < argc) {
      executable = argv[++i];
    } else if (opt == "--target-os" && i + 1 < argc) {
      std::string os = argv[++i];
      if (os == "linux") config.os = platform::TargetOs::Linux;
      else if (os == "macos") config.os = platform::TargetOs::MacOs;
      else return usage();
    } else {
      break;
    }
  }
  if (i >= argc) return usage();
  config.executable = executable;

  tools::RecordingShell shell;
  shell.on_call = [](const tools::ShellCall& c) {
    out.print([c] {
      json::Doc line = json::Doc::object();
      if (c.kind == "event") {
        line["event"] = c.name;
        line["payload"] = as_json(c.data);
      } else {
        line["shell"] = c.kind;
        line["name"] = c.name;
        line["data"] = c.data;
      }
      return line;
    });
  };
  auto initial = app::load_startup_state(config);
  app::remove_update_leftovers(config);
  app::Backend backend(shell, config, std::move(initial));

  int status = 0;
  std::string first = argv[i];
  if (first != "-") {
    std::string args = i + 1 < argc ? argv[i + 1] : "{}";
    status = run_command(backend, shell, first, args) == Ran::answered_error ? 1 : 0;
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto space = line.find(' ');
      std::string head = line.substr(0, space);
      std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (head == ":wait") {
        auto sp = rest.find(' ');
        std::string event = rest.substr(0, sp);
        auto seconds = sp == std::string::npos ? std::optional<double>(60.0) : number_of(rest.substr(sp + 1));
        if (!seconds) {
          std::cerr << "launcher-cmd: not a number of seconds: " << line << '\n';
          status = 2;
          break;
        }
        if (!shell.wait_for_event(event, std::chrono::milliseconds(static_cast<long>(*seconds * 1000)))) {
          std::cerr << "launcher-cmd: timed out waiting for " << event << '\n';
          status = 3;
          break;
        }
      } else if (head == ":sleep") {
        auto ms = number_of(rest);
        if (!ms) {
          std::cerr << "launcher-cmd: not a number of milliseconds: " << line << '\n';
          status = 2;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(*ms)));
      } else if (head == ":setup") {
        backend.setup();
        shell.run_timers();
      } else {
        Ran ran = run_command(backend, shell, head, rest.empty() ? "{}" : rest);
        if (ran == Ran::answered_error) status = 1;
        if (ran == Ran::restarted) break;
      }
    }
  }
  backend.handle_run_event(app::RunEvent::Exit);
  // A started game's readers outlive the script and still emit: end as the launcher does, without tearing
  // down the objects they use.
  out.drain();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
