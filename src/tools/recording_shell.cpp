/*
 * Stands in for a desktop shell by keeping a small simulated state and a growing list of requests.
 * Methods that change state do so under mutex_, release it, and only then call record, which takes
 * the same non-recursive mutex to append, wakes waiters and runs on_call. Scheduled tasks just
 * queue up until run_timers is called. The reading methods hand out copies taken under the lock,
 * so a test can inspect them while other threads keep recording.
 */
#include "tools/recording_shell.hpp"

#include <algorithm>

namespace tools {

// on_call runs with mutex_ free, so it may call calls() or visible() without deadlock. With
// several recording threads it can run concurrently, and not strictly in list order.
void RecordingShell::record(std::string kind, std::string name, std::string data) {
  ShellCall call{std::move(kind), std::move(name), std::move(data)};
  {
    std::lock_guard l(mutex_);
    // Stores a copy, because on_call still needs the local one; a reference into calls_ could
    // dangle once another thread makes the vector grow.
    calls_.push_back(call);
  }
  changed_.notify_all();
  if (on_call) on_call(call);
}

void RecordingShell::emit(std::string_view event, std::string json_payload) {
  record("event", std::string(event), std::move(json_payload));
}

// Reads has_main_window without the lock, so set that field before other threads use the shell.
// Queries like this leave no entry in calls_.
bool RecordingShell::has_window(std::string_view label) { return has_main_window && label == app::kMainWindow; }

std::expected<bool, std::string> RecordingShell::is_window_visible(std::string_view label) {
  if (!has_window(label)) return std::unexpected("no such window");
  std::lock_guard l(mutex_);
  return visible_;
}

// An unknown label returns before the effect and before record, so a refused operation changes
// nothing and is not listed. The inner block ends the lock before record takes it again.
#define WINDOW_OP(fn, op, effect)                                                \
  std::expected<void, std::string> RecordingShell::fn(std::string_view label) { \
    if (!has_window(label)) return std::unexpected("no such window");           \
    {                                                                            \
      std::lock_guard l(mutex_);                                                 \
      effect;                                                                    \
    }                                                                            \
    record("window", op, std::string(label));                                   \
    return {};                                                                   \
  }
// Focus and unminimize are recorded but have an empty effect: a hidden window stays hidden after
// them.
WINDOW_OP(show_window, "show", visible_ = true)
WINDOW_OP(hide_window, "hide", visible_ = false)
WINDOW_OP(focus_window, "focus", (void)0)
WINDOW_OP(unminimize_window, "unminimize", (void)0)
#undef WINDOW_OP

void RecordingShell::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard l(mutex_);
    timers_.emplace_back(delay, std::move(task));
  }
  record("timer", std::to_string(delay.count()));
}

// Runs tasks at once without waiting out their delays. The queue is swapped out first, so tasks
// run unlocked and may schedule more; those wait for the next call.
void RecordingShell::run_timers() {
  decltype(timers_) due;
  {
    std::lock_guard l(mutex_);
    due.swap(timers_);
  }
  // A stable sort keeps request order among equal delays: 50, 10, 50 runs as 10, first 50, second
  // 50.
  std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [delay, task] : due) task();
}

std::expected<void, std::string> RecordingShell::install_menu(const app::MenuModel& model) {
  record("menu", "install", model.product_name + " " + model.version);
  return {};
}

std::expected<void, std::string> RecordingShell::install_tray(const std::vector<app::TrayItem>& items,
                                                              std::string_view tooltip, std::string_view) {
  {
    std::lock_guard l(mutex_);
    tray_ = items;
  }
  record("tray", "install", std::string(tooltip));
  return {};
}

// An unknown id alters no item, yet the call is still recorded.
void RecordingShell::set_tray_item_text(std::string_view id, std::string text) {
  {
    std::lock_guard l(mutex_);
    for (auto& item : tray_)
      if (item.id == id) item.text = text;
  }
  record("tray", std::string(id), "text:" + text);
}

void RecordingShell::set_tray_item_enabled(std::string_view id, bool enabled) {
  {
    std::lock_guard l(mutex_);
    for (auto& item : tray_)
      if (item.id == id) item.enabled = enabled;
  }
  record("tray", std::string(id), enabled ? "enabled:true" : "enabled:false");
}

// Recorded before open_error is checked, so failed attempts are listed too.
std::expected<void, std::string> RecordingShell::open(std::string_view uri_or_path) {
  record("open", "open", std::string(uri_or_path));
  if (!open_error.empty()) return std::unexpected(open_error);
  return {};
}

std::expected<void, std::string> RecordingShell::notify(std::string_view title, std::string_view body) {
  record("notify", std::string(title), std::string(body));
  if (!notify_error.empty()) return std::unexpected(notify_error);
  return {};
}

void RecordingShell::quit(int code) {
  {
    std::lock_guard l(mutex_);
    quit_code_ = code;
  }
  record("quit", std::to_string(code));
}

void RecordingShell::restart() { record("restart", "restart"); }

std::vector<ShellCall> RecordingShell::calls() const {
  std::lock_guard l(mutex_);
  return calls_;
}

std::vector<ShellCall> RecordingShell::calls_of(std::string_view kind) const {
  std::lock_guard l(mutex_);
  std::vector<ShellCall> out;
  for (const auto& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

// The predicate is checked before sleeping, so events already recorded count. With count 2 and one
// earlier match, a single further match ends the wait; false means the timeout passed first.
bool RecordingShell::wait_for_event(std::string_view name, std::chrono::milliseconds timeout, std::size_t count) const {
  std::unique_lock l(mutex_);
  return changed_.wait_for(l, timeout, [&] {
    std::size_t n = 0;
    for (const auto& c : calls_)
      if (c.kind == "event" && c.name == name) ++n;
    return n >= count;
  });
}

bool RecordingShell::visible() const {
  std::lock_guard l(mutex_);
  return visible_;
}

std::vector<app::TrayItem> RecordingShell::tray_items() const {
  std::lock_guard l(mutex_);
  return tray_;
}

std::optional<int> RecordingShell::quit_code() const {
  std::lock_guard l(mutex_);
  return quit_code_;
}

}  // namespace tools
