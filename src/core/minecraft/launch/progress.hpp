// The "launch-progress" event and the percent arithmetic of the counted phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell_port.hpp"

namespace minecraft {

inline constexpr std::string_view kLaunchProgressEvent = "launch-progress";

struct ProgressEvent {
  std::string phase;
  std::uint8_t percent = 0;
};

// {"phase":...,"percent":...} in this key order.
std::string progress_event_json(const ProgressEvent& e);

// Emits "launch-progress"; delivery failures are the shell's to swallow.
void emit_progress(app::ShellPort& shell, std::string_view phase, std::uint8_t percent);

// 60 + 15*i/n for the i-th (0-based) missing asset object of n (n counted as 1 when 0).
std::uint8_t asset_percent(std::size_t i, std::size_t n);
// 78 + 18*k/n for the k-th (1-based) selected modpack file of n.
std::uint8_t modpack_percent(std::size_t k, std::size_t n);

}  // namespace minecraft
