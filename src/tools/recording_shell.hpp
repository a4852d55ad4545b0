// A shell without a display: it records what the core asks of it. Used by the headless command runner and
// by the tests. One window, `main`, hidden at start.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_model.hpp"
#include "app/shell_port.hpp"

namespace tools {

struct ShellCall {
  std::string kind;  // "event", "window", "tray", "open", "notify", "quit", "restart", "menu"
  std::string name;  // event name, window operation, tray item id, ...
  std::string data;  // event payload (JSON text), opened target, notification "title\nbody", ...
};

class RecordingShell : public app::ShellPort {
 public:
  // Called for every recorded call, on the caller's thread (the runner prints them as they happen).
  std::function<void(const ShellCall&)> on_call;
  // Answers of the opener and the notifier; success when empty.
  std::string open_error;
  std::string notify_error;
  bool has_main_window = true;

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

  // Runs the main-loop tasks whose delay has been asked for, in order.
  void run_timers();

  std::vector<ShellCall> calls() const;
  std::vector<ShellCall> calls_of(std::string_view kind) const;
  // Waits until an event of this name has been emitted (counting earlier ones), up to `timeout`.
  bool wait_for_event(std::string_view name, std::chrono::milliseconds timeout, std::size_t count = 1) const;

  bool visible() const;
  std::vector<app::TrayItem> tray_items() const;
  std::optional<int> quit_code() const;

 private:
  void record(std::string kind, std::string name, std::string data = {});

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ShellCall> calls_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
  std::vector<app::TrayItem> tray_;
  bool visible_ = false;
  std::optional<int> quit_code_;
};

}  // namespace tools
