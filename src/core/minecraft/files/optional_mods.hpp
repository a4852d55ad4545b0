// Which optional mods are on: the one rule shared by the launch, the repair, the presets and the packs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "minecraft/files/manifest.hpp"

namespace minecraft {

// The selected optional-mod ids, in the order they were selected, each once.
// - `enabled` none (the player made no choice): every mod whose `defaultEnabled` is true.
// - Else the player's list in its order: an id the manifest does not offer is skipped; an id whose own
//   `conflictsWith` names an already selected id is skipped. The check is one-sided: an entry is never
//   refused because an earlier selected entry names it. An empty list selects nothing.
std::vector<std::string> selected_optional_mods(const ModpackManifest& manifest,
                                                const std::optional<std::vector<std::string>>& enabled);

// The manifest's files that belong in the game folder for these selected ids, in manifest order: the entry's
// path is usable and it has no `optionalModId` or a selected one.
std::vector<const ManifestFile*> selected_files(const ModpackManifest& manifest,
                                                const std::vector<std::string>& selected_ids);

}  // namespace minecraft
