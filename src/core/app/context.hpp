// What a command body gets: the shell and the configuration, and the shared objects the shell injects.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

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

// The settings as they are now, copied under the lock; later changes reach the next run only.
inline std::expected<state::LauncherSettings, std::string> settings_copy(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return std::unexpected(g.error());
  return (*g)->settings;
}

// The game folder the settings name (state::game_folder), read under the lock.
inline std::expected<std::filesystem::path, std::string> game_folder_of(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return std::unexpected(g.error());
  return state::game_folder((*g)->settings);
}

}  // namespace app
