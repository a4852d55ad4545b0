// The backup of the player's client profile: the two option files and the JourneyMap multiplayer data.
// Look at the disk (which files, how large), plan (pure: the limits), then read the planned files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "online/cloud_requests.hpp"

namespace online {

inline constexpr std::size_t kMaxBackupEntries = 240;
inline constexpr std::uintmax_t kMaxBackupBytes = 491'520;
inline constexpr std::uintmax_t kMaxOptionFileBytes = 131'072;
// Folders below journeymap/data/mp the walk enters; far more than JourneyMap uses, and keys of deeper files would
// outgrow the 240 bytes a restore accepts anyway.
inline constexpr int kMaxWalkDepth = 32;

// A file the backup may take, as found.
struct ProfileFile {
  std::string key;  // relative to the game folder, "/" between the parts
  std::filesystem::path path;
  std::uintmax_t size = 0;
};

struct ProfileView {
  std::vector<ProfileFile> option_files;      // options.txt, then optionsof.txt, those that are readable files
  std::vector<ProfileFile> journeymap_files;  // the walk's JSON files, in walk order
};

// The JSON files below `folder` (depth first, in listing order). Folder links are not entered, which also keeps
// the walk out of cycles; file links are followed. Keys are relative to `game_dir`, invalid UTF-8 replaced and
// every backslash turned into "/". Unreadable folders and entries are left out.
std::vector<ProfileFile> collect_journeymap_json_files(const std::filesystem::path& game_dir,
                                                       const std::filesystem::path& folder);

// The option files and the walk of journeymap/data/mp, which is left out when "journeymap", "data" or "mp" is a
// link (a restore would not write through it). The game folder itself is taken as it is.
ProfileView look_at_profile(const std::filesystem::path& game_dir);

struct BackupPlan {
  std::vector<ProfileFile> take;  // one per key
  std::uintmax_t total_bytes = 0;
};

// The option files of at most 131,072 bytes, then JourneyMap files while fewer than 240 are taken and the total
// stays within 491,520 bytes (a file that does not fit is left out, a smaller one after it may still be taken).
// A JourneyMap key that a restore would refuse is left out, so every backup restores. Pure.
BackupPlan plan_cloud_backup(const ProfileView& view);

// Reads the planned files into the map. A file that cannot be read, or that grew since it was looked at (it
// would break the limits), is left out.
BackupMap read_backup_files(const BackupPlan& plan);

}  // namespace online
