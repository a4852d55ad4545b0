/*
 * Carries requests from the page, the tray and the event loop to the launcher's commands and
 * window. A request is looked up in the command table, its arguments are parsed, and it runs
 * either on the calling thread or as a pool task; both ways end in the same reply step. Commands
 * share the state, tray and Discord objects through one context. The life-cycle hooks use the
 * shell directly, and setup also arms a delayed check that the window became visible.
 */
#include "app/backend.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "app/menu_model.hpp"
#include "app/tray.hpp"
#include "net/http.hpp"

namespace app {

using namespace std::chrono_literals;

Backend::Backend(ShellPort& shell, Config config, state::PersistedState initial)
    : Backend(shell, std::move(config), std::move(initial), commands::launcher_commands()) {}

namespace {

discord_presence::PresenceSettings presence_settings(const Config& config) {
  discord_presence::PresenceSettings s;
  s.ipc.client_id = config.endpoints.discord_client_id;
  s.ipc.os = config.os;
  s.web_address = state::game_server_web_address(config.endpoints.game_server_host);
  return s;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// `config_` must stay ahead of `state_` and `discord_`, which read it after the parameter has been
// moved from, and the context comes after the objects it is given.
Backend::Backend(ShellPort& shell, Config config, state::PersistedState initial, commands::CommandTable<Context> table)
    : shell_(shell),
      config_(std::move(config)),
      state_(std::move(initial), config_.folders),
      discord_(presence_settings(config_)),
      table_(std::move(table)),
      context_{shell_, config_, state_, tray_, discord_} {
  // Beside the start, so the first request of a command does not wait for it.
  pool_.spawn([] { net::prepare_transfers(); });
}

Backend::~Backend() = default;

namespace {

Answer to_answer(commands::Result r) {
  if (r) return {true, std::move(*r)};
  return {false, std::move(r).error()};
}

// Replies with the result, unless it is the no_answer() of a command that handed over to a restart.
void reply_with(const Reply& reply, commands::Result r) {
  // The check comes first because to_answer moves the text out of the result.
  if (!commands::is_no_answer(r)) reply(to_answer(std::move(r)));
}

}  // namespace

bool Backend::invoke(std::string_view command, std::string_view args_json, Reply reply) {
  const commands::Entry<Context>* entry = table_.find(command);
  if (!entry) {
    reply({false, commands::unknown_command_error(command)});
    return false;
  }
  // Empty text counts as {}. Text that does not parse becomes null, so it gets the same error as
  // valid JSON of another type, such as [1].
  auto args = args_json.empty() ? json::Doc(json::Doc::object()) : json::parse_document(args_json).value_or(nullptr);
  if (!args.is_object()) {
    reply({false, commands::arguments_not_object_error(command)});
    return true;
  }
  // A Sync command runs on the caller's thread, so its reply is called before invoke returns.
  if (entry->kind == commands::Kind::Sync) {
    commands::Result r = [&]() -> commands::Result {
      try {
        return entry->run(context_, commands::Args(command, args));
      } catch (const std::exception& e) {
        return commands::fail(fmt::format("Command failed: {}", e.what()));
      }
    }();
    // Outside the try, so an exception thrown by the reply itself cannot lead to a second answer.
    reply_with(reply, std::move(r));
    return true;
  }
  // The task owns copies of the name and arguments, since the views passed in may be gone when it
  // runs. `entry` points into `table_`, which outlives the pool.
  pool_.spawn([this, entry, name = std::string(command), args = std::move(args), reply = std::move(reply)] {
    auto r = commands::run_blocking([&] { return entry->run(context_, commands::Args(name, args)); });
    // Two layers of failure: the outer one is an error from run_blocking, the inner one the
    // command's own result.
    reply_with(reply, r ? std::move(*r) : commands::fail(std::move(r).error()));
  });
  return true;
}

// Failing to install the menu or tray icon is ignored, so the window check is still scheduled.
void Backend::setup() {
  (void)shell_.install_menu(application_menu(config_.product_name, config_.app_version));
  (void)install_tray_icon(shell_, tray_);
  // The page shows the window itself once its first requests answer; this only covers a page that never does.
  shell_.run_on_main_after(1200ms, [this] { startup_window_check(); });
}

void Backend::startup_window_check() {
  if (!shell_.has_window(kMainWindow)) return;
  auto visible = shell_.is_window_visible(kMainWindow);
  // If visibility cannot be read, the window is left alone, as when it is already visible.
  if (!visible || *visible) return;
  (void)shell_.show_window(kMainWindow);
  (void)shell_.focus_window(kMainWindow);
}

void Backend::reveal_main_window() {
  if (!shell_.has_window(kMainWindow)) return;
  (void)shell_.unminimize_window(kMainWindow);
  (void)shell_.show_window(kMainWindow);
  (void)shell_.focus_window(kMainWindow);
}

void Backend::handle_run_event(RunEvent event) {
  switch (event) {
    case RunEvent::Exit:
      // Clears the activity Discord shows and closes the socket before the process ends.
      discord_.sync(false, std::nullopt, std::nullopt, std::nullopt);
      break;
    case RunEvent::Reopen: reveal_main_window(); break;
    case RunEvent::Other: break;
  }
}

void Backend::on_tray_menu_event(std::string_view id) {
  if (id == "tray_play") {
    // The window is brought up before the page gets the event; "null" is its JSON payload.
    reveal_main_window();
    shell_.emit("tray-launch", "null");
  } else if (id == "tray_open") {
    reveal_main_window();
  } else if (id == "tray_quit") {
    shell_.quit(0);
  }
}

}  // namespace app
