// The restore of a cloud backup into the game folder: which stored files may be written (the allow-list), the
// plan (pure: checked and decoded), and the writes.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"

namespace online {

inline constexpr const char* kNoBackupYet = "Облачный бэкап ещё не создавался";
inline constexpr const char* kBackupWithoutFiles = "Бэкап не содержит файлов";
inline constexpr std::string_view kJourneymapPrefix = "journeymap/data/mp/";

// Whether a backup key may be written into the game folder: exactly "options.txt" or "optionsof.txt", or a
// ".json" file at least two folders below journeymap/data/mp/, with no "..", "\", "//", control character or
// any of "*:<>?| and at most 240 bytes.
bool is_safe_cloud_restore_path(std::string_view key);

struct RestoreFile {
  std::string key;
  std::string bytes;  // decoded
};

struct RestorePlan {
  std::vector<RestoreFile> files;  // ascending key order
  json::Value updated_at;          // the record's "updatedAt", null when it has none
};

// The record's files that may be written: members of "files" whose value is a string, whose key the allow-list
// accepts and whose value is padded standard Base64. The error is the answer for a record without a backup
// ("exists" not true) or without a "files" object. Pure.
std::expected<RestorePlan, std::string> plan_cloud_restore(const json::Value& record);

struct RestoreOutcome {
  std::size_t restored_files = 0;
  std::size_t waypoint_count = 0;  // written files below journeymap/data/mp/
};

// Writes the planned files below the game folder (created when missing), each through a temporary file, without
// following any link inside the game folder. A file that cannot be written is skipped and not counted.
RestoreOutcome run_cloud_restore(const std::filesystem::path& game_dir, const RestorePlan& plan);

// {"restoredFiles", "updatedAt", "waypointCount"}, in this order.
json::Doc restore_answer(const RestoreOutcome& outcome, const json::Value& updated_at);

}  // namespace online
