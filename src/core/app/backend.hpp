// The back end as the shell sees it: the shared objects, the command table and the life-cycle hooks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/shell_port.hpp"
#include "app/tray_state.hpp"
#include "app/context.hpp"
#include "commands/runtime.hpp"
#include "commands/table.hpp"
#include "discord_presence/manager.hpp"
#include "state/store.hpp"

namespace app {

struct Answer {
  bool ok;           // true: `text` is the value as compact JSON; false: `text` is the error text
  std::string text;
};
using Reply = std::function<void(Answer)>;

enum class RunEvent { Exit, Reopen, Other };

class Backend {
 public:
  // The shared objects are created in this order: AppState, DiscordPresenceManager, TrayState.
  Backend(ShellPort& shell, Config config, state::PersistedState initial);
  // With another command table (tests).
  Backend(ShellPort& shell, Config config, state::PersistedState initial, commands::CommandTable<Context> table);
  ~Backend();  // waits for every running command task
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // One request of the page. `reply` is called exactly once, from whatever thread finishes the command, unless
  // the command restarts the application (a successful update): then never.
  // An unknown name runs nothing, answers the shell's error and returns false.
  bool invoke(std::string_view command, std::string_view args_json, Reply reply);

  // The setup hook, once the event loop is ready and the window `main` exists (hidden).
  void setup();
  // Run events of the shell's event loop, on the main thread.
  void handle_run_event(RunEvent event);
  // An item of the tray menu was chosen, on the main thread.
  void on_tray_menu_event(std::string_view id);

  state::AppState& app_state() { return state_; }
  TrayState& tray() { return tray_; }
  discord_presence::DiscordPresenceManager& discord() { return discord_; }
  const Config& config() const { return config_; }
  commands::TaskPool& pool() { return pool_; }

 private:
  void startup_window_check();
  void reveal_main_window();

  ShellPort& shell_;
  Config config_;
  state::AppState state_;
  discord_presence::DiscordPresenceManager discord_;
  TrayState tray_;
  commands::CommandTable<Context> table_;
  Context context_;
  commands::TaskPool pool_;  // last: destroyed first, so no task outlives the objects it uses
};

}  // namespace app
