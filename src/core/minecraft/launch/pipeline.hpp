// The launch: an ordered list of phases, each with the progress it reports first, run by one small driver.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/shell_port.hpp"
#include "auth/session_record.hpp"
#include "minecraft/launch/run.hpp"
#include "state/settings.hpp"

namespace minecraft {

struct LaunchPhase {
  std::optional<std::string_view> report;  // reported before the phase runs
  std::uint8_t percent = 0;
  std::expected<void, std::string> (*run)(LaunchRun&);
};

// The phases in order; reading the launch is reading this list.
std::span<const LaunchPhase> launch_phases();

// Prepares the game folder and starts the game; answers once it runs (or the error that ended the launch).
// The preparation runs on the calling thread; hashing and downloads spread over helper threads of its own, all
// ended when it answers (the mods' digests and the modpack's downloads go on beside the phases after their start).
// The game's output readers and exit waiter run on `threads`.
std::expected<void, std::string> sync_and_launch(app::ShellPort& shell, const app::Config& config,
                                                 state::LauncherSettings settings, auth::McSessionResponse session,
                                                 GameThreads& threads = GameThreads::detached(),
                                                 const FetchOptions& fetch = {});

}  // namespace minecraft
