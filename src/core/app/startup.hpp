// Start-up of the back end: the saved state, the former-host migration, SIGPIPE, leftovers of a killed update.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "state/settings.hpp"

namespace app {

// A write to a closed pipe or socket, or one over the file-size limit (ulimit -f), must fail with an error, not
// end the process: a save then answers its error and nothing is lost.
void ignore_write_signals();

// The address with its host replaced when the host is exactly the former game-server host (case-insensitive);
// scheme, user, port, path and query stay as written. Nothing when there is nothing to migrate.
std::optional<std::string> migrate_game_server_host(std::string_view url, std::string_view former,
                                                    std::string_view current);

// Reads state.json; a missing or invalid file gives the defaults and leaves the file as it is (an invalid one is
// kept aside as state.json.invalid and named on `err`). A stored address on the former host is migrated and
// saved at once; a failed save is ignored.
state::PersistedState load_startup_state(const Config& config, std::ostream& err = std::cerr);

// What an update installation killed part-way left beside the launcher (its private folder) goes, unless an
// installation of another launcher process is running there.
void remove_update_leftovers(const Config& config);

}  // namespace app
