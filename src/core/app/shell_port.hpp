// The seam between the core and the native shell. Every member may be called from any thread: the shell
// marshals to its main loop. JSON crosses as text.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kMainWindow = "main";

struct TrayItem {
  std::string id;      // "" for a separator
  std::string text;
  bool enabled = true;
};

struct MenuModel;  // app/menu_model.hpp

class ShellPort {
 public:
  virtual ~ShellPort() = default;

  // Sends an event to every listener of the page; the payload is JSON text. Errors are swallowed.
  virtual void emit(std::string_view event, std::string json_payload) = 0;

  // Window operations by label. A label without a window answers an error and does nothing.
  virtual bool has_window(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_window_visible(std::string_view label) = 0;
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> unminimize_window(std::string_view label) = 0;

  // Runs `task` on the main loop after `delay`.
  virtual void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // The application menu and the tray icon with its menu; item events come back through Backend.
  virtual std::expected<void, std::string> install_menu(const MenuModel& model) = 0;
  virtual std::expected<void, std::string> install_tray(const std::vector<TrayItem>& items, std::string_view tooltip,
                                                        std::string_view icon_png) = 0;
  virtual void set_tray_item_text(std::string_view id, std::string text) = 0;
  virtual void set_tray_item_enabled(std::string_view id, bool enabled) = 0;

  // The system opener for a folder, a file or a web address. The error is the opener's own text.
  virtual std::expected<void, std::string> open(std::string_view uri_or_path) = 0;
  // A system notification; blocking, so call it from the pool. The error is the notifier's text.
  virtual std::expected<void, std::string> notify(std::string_view title, std::string_view body) = 0;

  virtual void quit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace app
