/*
 * Turns the player's choice of optional mods into ids, and such ids into the manifest entries that
 * belong on disk. An id dropped by selected_optional_mods takes its files with it, because
 * selected_files filters by the ids it is given.
 */
#include "minecraft/files/optional_mods.hpp"

#include <algorithm>

namespace minecraft {

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

std::vector<std::string> selected_optional_mods(const ModpackManifest& manifest,
                                                const std::optional<std::vector<std::string>>& enabled) {
  std::vector<std::string> selected;
  if (!enabled) {
    for (const auto& m : manifest.optional_mods)
      if (m.default_enabled && !contains(selected, m.id)) selected.push_back(m.id);
    return selected;
  }
  for (const auto& id : *enabled) {
    if (contains(selected, id)) continue;
    auto entry = std::find_if(manifest.optional_mods.begin(), manifest.optional_mods.end(),
                              [&](const OptionalModEntry& m) { return m.id == id; });
    if (entry == manifest.optional_mods.end()) continue;
    // With A naming B as a conflict and B naming nobody, the order A, B selects both, while B, A
    // selects only B.
    bool conflicts = std::any_of(entry->conflicts_with.begin(), entry->conflicts_with.end(),
                                 [&](const std::string& c) { return contains(selected, c); });
    if (!conflicts) selected.push_back(id);
  }
  return selected;
}

std::vector<const ManifestFile*> selected_files(const ModpackManifest& manifest,
                                                const std::vector<std::string>& selected_ids) {
  std::vector<const ManifestFile*> out;
  for (const auto& f : manifest.files) {
    if (!has_usable_path(f)) continue;
    if (f.optional_mod_id && !contains(selected_ids, *f.optional_mod_id)) continue;
    // Points into manifest.files, so the manifest must outlive the result and its file list must
    // not change meanwhile.
    out.push_back(&f);
  }
  return out;
}

}  // namespace minecraft
