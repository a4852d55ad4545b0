/*
 * Carries out the window, folder, link, tray and notification commands through the ShellPort in
 * the context. The pure helpers in app check links and build the notifier's arguments, and the
 * command bodies call them before anything reaches the system. Failures of the opener go back to
 * the page as text, while window and notifier failures are dropped.
 */
#include "app/shell_commands.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/tray.hpp"
#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace app {

bool is_openable_link(std::string_view url) {
  // The opener takes a C string: cut at a NUL, it would open another address.
  return (url.starts_with("https://") || url.starts_with("http://")) && !platform::has_nul(url);
}

std::string applescript_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Working one character at a time keeps an added backslash from being escaped again: a"b
    // becomes a\"b, and a single backslash becomes two.
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> osascript_notification_argv(std::string_view title, std::string_view body) {
  // Both texts are escaped because a bare quote would end the AppleScript literal early. The body
  // fills the first placeholder and the title the second, the reverse of the parameter order.
  auto script = fmt::format("display notification \"{}\" with title \"{}\"", applescript_escape(body),
                            applescript_escape(title));
  return {"osascript", "-e", std::move(script)};
}

}  // namespace app

namespace commands {

Result show_main_window(Context& c) {
  // A missing window counts as success: there is nothing to show and the page gets null.
  if (!c.shell.has_window(app::kMainWindow)) return ok_null();
  // No unminimize: a window the player minimized stays minimized.
  (void)c.shell.show_window(app::kMainWindow);
  (void)c.shell.focus_window(app::kMainWindow);
  return ok_null();
}

Result open_game_dir(Context& c) {
  auto folder = app::game_folder_of(c);
  if (!folder) return fail(folder.error());
  const std::filesystem::path& dir = *folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // an error shows as the opener's failure
  if (auto r = c.shell.open(platform::path_text(dir)); !r) return fail(fmt::format("Не удалось открыть папку: {}", r.error()));
  return ok_null();
}

Result open_external_url(Context& c, const std::string& url) {
  if (!app::is_openable_link(url)) return fail("Некорректная ссылка");
  if (auto r = c.shell.open(url); !r) return fail(fmt::format("Не удалось открыть ссылку: {}", r.error()));
  return ok_null();
}

Result update_tray_status(Context& c, std::optional<std::uint32_t> online, std::optional<std::uint32_t> max_players,
                          std::optional<std::uint64_t> latency_ms, bool server_online, bool game_running) {
  auto g = c.tray.handles().lock();
  if (!g) return fail(app::kTrayLockPoisoned);
  // An empty optional means no tray has been installed yet, so the report is dropped without an
  // error.
  if (!**g) return ok_null();
  // h refers into the guarded value, so g must stay alive until the last shell call below.
  const app::TrayMenuHandles& h = ***g;
  c.shell.set_tray_item_text(h.status_item, app::tray_status_text(server_online, online, max_players, latency_ms));
  auto play = app::tray_play_item(game_running);
  c.shell.set_tray_item_text(h.play_item, play.text);
  c.shell.set_tray_item_enabled(h.play_item, play.enabled);
  return ok_null();
}

Result send_native_notification(Context& c, std::string title, std::string body) {
  // title and body are captured by reference, which relies on run_blocking returning only once the
  // lambda has finished.
  auto r = run_blocking([&]() -> bool {
    if (c.config.os == platform::TargetOs::MacOs) {
      (void)platform::run_capture(app::osascript_notification_argv(title, body));
    } else {
      (void)c.shell.notify(title, body);  // a missing notification server is not the player's problem
    }
    // The constant result means r can only report a failure of the task itself.
    return true;
  });
  if (!r) return fail(r.error());
  return ok_null();
}

}  // namespace commands
