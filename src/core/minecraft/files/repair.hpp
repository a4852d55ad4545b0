// The client repair and the optional-mods listing: the modpack part of a game folder without starting the game.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.hpp"
#include "minecraft/files/fetch_batch.hpp"
#include "minecraft/files/manifest.hpp"
#include "state/settings.hpp"

namespace minecraft {

struct RepairReport {
  std::uint64_t checked = 0;   // selected manifest files
  std::uint64_t repaired = 0;  // of those, fetched again because missing or damaged
  std::uint64_t removed = 0;   // files deleted from mods/ and shaderpacks/
};
// {"checked":..,"repaired":..,"removed":..}
std::string repair_report_json(const RepairReport& r);

// Brings the modpack files in step with the manifest, removes stale mods and packs, resets the two generated
// jars and switches the mods' update checks off again. Mojang's files that the version record publishes a
// digest for are checked too; a damaged one is fetched again (not counted in the report). Files are hashed and
// fetched over helper threads of the calling one, all ended when it answers.
std::expected<RepairReport, std::string> repair_client_files(const app::Config& config,
                                                             const state::LauncherSettings& settings,
                                                             const FetchOptions& fetch = {});

// The manifest's optional mods, in manifest order.
std::expected<std::vector<OptionalModEntry>, std::string> fetch_optional_mods(std::string_view mc_auth_url);

}  // namespace minecraft
