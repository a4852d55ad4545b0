// Resource and shader packs: downloaded on demand under "/files/" of the account service, switched in the
// game's option files.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"
#include "platform/target_os.hpp"

namespace net {
class HttpClient;
}

namespace minecraft {

struct PackEntry {
  std::string_view kind;  // "resourcepack", "shaderpack"
  std::string_view id;
  std::string_view file;  // relative to the game folder, "/" between components
};
// The packs that have a file, in catalogue order: Faithful, Enhanced, Vibrant.
const std::vector<PackEntry>& pack_catalogue();
// The catalogue file of this choice, if it has one (kinds and ids compared exactly).
std::optional<std::string_view> pack_file(std::string_view kind, std::string_view id);

struct VisualPacksState {
  std::string active_resource_pack;  // "faithful-32x" or "vanilla"
  std::string active_shader_pack;    // "sildurs-enhanced", "sildurs-vibrant-lite" or "off"
  std::vector<std::string> installed_files;
  bool is_mac_os = false;

  bool operator==(const VisualPacksState&) const = default;
};
json::Doc visual_packs_state_doc(const VisualPacksState& s);

// What the option files and the game folder say now. Never fails.
VisualPacksState read_visual_packs_state(const std::filesystem::path& game_dir, platform::TargetOs os);

// Writes the option edits of one choice; an unknown kind changes nothing. The caller holds the folder's
// option-file lock. Errors: "Failed to create game dir: {}" or the text of merge_kv_file.
std::expected<void, std::string> apply_visual_pack_files(const std::filesystem::path& game_dir, std::string_view kind,
                                                         std::string_view id);

// The download address: base without trailing "/", "/files/", the path without leading "/".
std::string pack_url(std::string_view base, std::string_view file);

// The SHA-256 a publisher gives for a pack file (the modpack manifest, when it lists the file), asked with the
// download's client only when a download is needed.
using PackDigestLookup = std::function<std::optional<std::string>(net::HttpClient& client, std::string_view file)>;

// Makes sure the pack file is in the game folder: a regular file over 1024 bytes is kept; otherwise one GET
// (client limit 120 s) into "<file>.part", renamed over the file only when the body is complete (the declared
// length) and, when the lookup gives a digest, its SHA-256 matches.
std::expected<void, std::string> ensure_visual_pack_file(std::string_view base, const std::filesystem::path& game_dir,
                                                         std::string_view file, const PackDigestLookup& digest = {});


}  // namespace minecraft
