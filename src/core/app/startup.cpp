/*
 * Sets up the process at start: failing writes report errors instead of raising a fatal signal,
 * the saved state is loaded with its server address moved to the current host, and leftovers of an
 * update are cleared.
 */
#include "app/startup.hpp"

#include <csignal>

#include "net/url.hpp"
#include "state/store.hpp"
#include "updater/install.hpp"

namespace app {

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<std::string> migrate_game_server_host(std::string_view url, std::string_view former,
                                                    std::string_view current) {
  // Without a configured former host, an address with an empty host could otherwise match it.
  if (former.empty()) return std::nullopt;
  auto parts = net::split_url(url);
  if (!parts || !net::iequals_ascii(parts->host, former)) return std::nullopt;
  parts->host = std::string(current);
  return parts->join();
}

state::PersistedState load_startup_state(const Config& config, std::ostream& err) {
  auto loaded = state::load_state_at_startup(config.folders, err);
  if (!loaded) {
    return {state::default_settings(config.folders, config.endpoints.game_server_host), state::StoredTokens{}};
  }
  if (auto migrated = migrate_game_server_host(loaded->settings.mc_auth_url, config.endpoints.former_game_server_host,
                                               config.endpoints.game_server_host)) {
    // Changed in memory before the save, so this run uses the current host even if the write
    // fails.
    loaded->settings.mc_auth_url = *migrated;
    (void)state::save_state(config.folders, *loaded);
  }
  return *loaded;
}

void remove_update_leftovers(const Config& config) {
  if (auto target = updater::install_target(config.os, config.executable)) updater::remove_stale_staging(*target);
}

}  // namespace app
