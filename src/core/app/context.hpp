// What a command body gets: the shell and the configuration, and the shared objects the shell injects.
#pragma once

#include "app/config.hpp"
#include "app/shell_port.hpp"
#include "app/tray_state.hpp"
#include "discord_presence/manager.hpp"
#include "state/store.hpp"

namespace app {

struct Context {
  ShellPort& shell;
  const Config& config;
  state::AppState& state;
  TrayState& tray;
  discord_presence::DiscordPresenceManager& discord;
};

}  // namespace app
