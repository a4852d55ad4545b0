// The tray icon and its menu.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/shell_port.hpp"
#include "app/tray_state.hpp"

namespace app {

std::vector<TrayItem> tray_menu_items();
// Installs the icon and its menu, then keeps the handles of the status and play items in TrayState.
std::expected<void, std::string> install_tray_icon(ShellPort& shell, TrayState& tray);

}  // namespace app
