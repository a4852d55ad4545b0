/*
 * Turns launch progress into a JSON event for the shell and maps file counters onto each phase's
 * share of the bar.
 */
#include "minecraft/launch/progress.hpp"

#include "json/strict.hpp"

namespace minecraft {

std::string progress_event_json(const ProgressEvent& e) {
  json::Doc d = json::Doc::object();
  d["phase"] = e.phase;
  d["percent"] = e.percent;
  return json::dump_compact(d);
}

void emit_progress(app::ShellPort& shell, std::string_view phase, std::uint8_t percent) {
  shell.emit(kLaunchProgressEvent, progress_event_json({std::string(phase), percent}));
}

std::uint8_t asset_percent(std::size_t i, std::size_t n) {
  if (n == 0) n = 1;
  // Rounds down: 5 of 10 gives 60 + 75/10 = 67. As i stays below n, the result is at most 74.
  return static_cast<std::uint8_t>(60 + (15 * i) / n);
}

std::uint8_t modpack_percent(std::size_t k, std::size_t n) {
  if (n == 0) n = 1;
  return static_cast<std::uint8_t>(78 + (18 * k) / n);
}

}  // namespace minecraft
