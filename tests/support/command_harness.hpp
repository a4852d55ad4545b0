// A command context over a temporary configuration folder and a recording shell, for command tests.
#pragma once

#include <filesystem>
#include <optional>

#include "app/config.hpp"
#include "app/tray_state.hpp"
#include "app/context.hpp"
#include "discord_presence/manager.hpp"
#include "state/store.hpp"
#include "support/poison.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

namespace testing_support {

// The constructor body fills in the folders and then builds the state, which is why app_state is
// an optional: it can't be made before config.folders points below root. The accessors dereference
// it unchecked and rely on the constructor having filled it.
struct CommandHarness {
  explicit CommandHarness(platform::TargetOs os = platform::TargetOs::Linux) {
    config.os = os;
    config.folders = platform::Folders{root / "config", root / "data"};
    state::PersistedState initial;
    initial.settings.game_dir = (root / "game").string();
    initial.settings.mc_auth_url = "http://127.0.0.1:9";
    app_state.emplace(initial, config.folders);
  }

  app::Context context() { return app::Context{shell, config, *app_state, tray, discord}; }
  std::filesystem::path game() const { return root / "game"; }
  state::LauncherSettings settings() { return (*app_state->lock())->settings; }
  template <class F>
  void edit_settings(F&& f) {
    // The guard is still held while f runs, so f edits the live settings in place. Nothing is
    // written to disk here.
    auto g = app_state->lock();
    f((*g)->settings);
  }
  void poison() { testing_support::poison(*app_state); }

  // Declared first, so the folder exists before the other members are built and is removed after
  // they are destroyed.
  TempDir root;
  tools::RecordingShell shell;
  app::Config config;
  std::optional<state::AppState> app_state;
  app::TrayState tray;
  discord_presence::DiscordPresenceManager discord;
};

}  // namespace testing_support
