// Runs the headless command runner (launcher-cmd) as a child process with its own folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "json/strict.hpp"

namespace testing_support {

struct RunnerResult {
  int exit_code = -1;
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
};

// `script` is what the runner reads on standard input (lines "NAME JSON", ":wait EVENT", ...).
RunnerResult run_runner(const RunnerOptions& options, const std::string& script);

}  // namespace testing_support
