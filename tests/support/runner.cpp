/*
 * Runs the command runner as a child process and turns what it prints into JSON documents. The
 * script goes to a scratch file that a small shell command feeds to the runner's standard input.
 * The output is split into complete lines, the parsable ones are stored in the result, and the
 * result's methods later filter them by key in printed order.
 */
#include "support/runner.hpp"

#include <unistd.h>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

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
  // After "sh -c TEXT" the next argument becomes $0, here the script path, and the rest become
  // "$@": the binary and the flags pushed below. The dash therefore follows the flags. Because of
  // exec the runner replaces the shell, so exit code and signal are its own.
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
  // Lines that aren't valid JSON are dropped without a trace in the result.
  for (auto line : complete_lines(out->out))
    if (auto doc = json::parse_document(line)) result.lines.push_back(*doc);
  return result;
}

// The views point into text, which must outlive them. "a\n\nb" gives "a" and "", and the
// unfinished "b" is left out.
std::vector<std::string_view> complete_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0, eol; (eol = text.find('\n', pos)) != std::string_view::npos; pos = eol + 1)
    lines.push_back(text.substr(pos, eol - pos));
  return lines;
}

}  // namespace testing_support
