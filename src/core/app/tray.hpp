// The tray icon, its menu and the status line the page keeps current.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_port.hpp"
#include "app/tray_state.hpp"

namespace app {

// The compiled-in PNG of the tray icon.
std::string_view tray_icon_png();
std::vector<TrayItem> tray_menu_items();
// Installs the icon and its menu, then keeps the handles of the status and play items in TrayState.
std::expected<void, std::string> install_tray_icon(ShellPort& shell, TrayState& tray);

// The status line for one status report of the page.
std::string tray_status_text(bool server_online, std::optional<std::uint32_t> online,
                             std::optional<std::uint32_t> max_players, std::optional<std::uint64_t> latency_ms);

struct TrayPlayItem {
  std::string text;
  bool enabled;
};
TrayPlayItem tray_play_item(bool game_running);

}  // namespace app
