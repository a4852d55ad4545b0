/*
 * Describes the tray menu and installs it through the shell; the ids tray_status and tray_play
 * must equal the defaults in TrayMenuHandles.
 */
#include "app/tray.hpp"

namespace app {

std::vector<TrayItem> tray_menu_items() {
  return {
      {"tray_status", "Brightmoor #1 · Подключение...", false},
      {"", "", true},
      {"tray_play", "Играть", true},
      {"tray_open", "Открыть лаунчер", true},
      {"", "", true},
      {"tray_quit", "Выйти", true},
  };
}

std::expected<void, std::string> install_tray_icon(ShellPort& shell, TrayState& tray) {
  if (auto r = shell.install_tray(tray_menu_items(), "Varnholt Launcher", {}); !r) return r;
  // Stored only after a successful install, since update_tray_status takes filled handles as a
  // present tray.
  if (auto g = tray.handles().lock()) **g = TrayMenuHandles{};
  return {};
}

}  // namespace app
