// The ShellPort of the Linux desktop: GTK window and web view, AppIndicator tray, libnotify, GIO opener.
// Callable from any thread; everything that touches GTK is marshalled to the main loop.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/shell_port.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class GtkShell : public app::ShellPort {
 public:
  // Menu choices of the tray, on the main thread.
  std::function<void(std::string_view id)> on_tray_item;

  void attach(GtkApplication* app, GtkWidget* window, WebKitWebView* view);
  // The exit status asked for by quit(), and whether a restart was asked for.
  int exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }

  void emit(std::string_view event, std::string json_payload) override;
  bool has_window(std::string_view label) override;
  std::expected<bool, std::string> is_window_visible(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> hide_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  std::expected<void, std::string> install_menu(const app::MenuModel& model) override;
  std::expected<void, std::string> install_tray(const std::vector<app::TrayItem>& items, std::string_view tooltip,
                                                std::string_view icon_png) override;
  void set_tray_item_text(std::string_view id, std::string text) override;
  void set_tray_item_enabled(std::string_view id, bool enabled) override;
  std::expected<void, std::string> open(std::string_view uri_or_path) override;
  std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;
  void quit(int code) override;
  void restart() override;

 private:
  std::expected<void, std::string> window_op(std::string_view label, void (*op)(GtkWidget*));

  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;  // main thread only; null once destroyed
  WebKitWebView* view_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> tray_items_;  // main thread only
  int exit_code_ = 0;
  bool restart_ = false;
};

}  // namespace shell
