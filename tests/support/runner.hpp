// Runs the headless command runner (launcher-cmd) as a child process with its own folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"

namespace testing_support {

struct RunnerResult {
  int exit_code = -1;
  std::optional<int> signal;     // the signal that ended the runner, if one did
  std::vector<json::Doc> lines;  // every JSON line printed: answers, events, shell calls
  std::string err;

  // Answers of commands in order ({"command","ok","value"|"error"}).
  std::vector<json::Doc> answers() const;
  // Payloads of the events of this name, in order.
  std::vector<json::Doc> events(std::string_view name) const;
};

struct RunnerOptions {
  std::filesystem::path config_home;  // XDG_CONFIG_HOME
  std::filesystem::path data_home;    // XDG_DATA_HOME
  std::vector<std::string> flags;     // e.g. {"--endpoint", "mojang_meta_url=http://127.0.0.1:1"}
  std::vector<std::string> env;       // extra "NAME=VALUE"
  std::string shell_prefix;           // shell text run before the runner, e.g. "ulimit -f 1 && "
};

// `script` is what the runner reads on standard input (lines "NAME JSON", ":wait EVENT", ...).
RunnerResult run_runner(const RunnerOptions& options, const std::string& script);

// Starts the runner on the script file `script` (options.shell_prefix is not used), waits until its output
// holds a line break after `wait_for` (after anything when it is empty), lets it go on for `pause`, and kills it.
// The answer is everything it printed.
std::string kill_runner(const RunnerOptions& options, const std::filesystem::path& script, std::string_view wait_for,
                        std::chrono::microseconds pause);

// The lines of `text` that end in a line break, without it; a line cut off at the end is left out.
std::vector<std::string_view> complete_lines(std::string_view text);

}  // namespace testing_support
