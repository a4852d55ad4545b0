// The game's option files and the mods' configuration files, edited in place of the player.
//
// Every rewrite goes through a temporary file in the same folder and a rename (keeping the file's mode), so a
// crash or a full disk never leaves a player's file truncated.
//
// Writers of the option files (options.txt, optionsof.txt, optionsshaders.txt) hold `lock_option_files` of
// the game folder for their whole read-change-write: the launch's defaults, a graphics preset and a pack
// may run at the same time and would otherwise lose each other's changes.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace minecraft {

using KvPairs = std::vector<std::pair<std::string, std::string>>;

// Sets each pair's key to its value in a line-oriented "key{sep}value" text, keeping every other line.
// Lines whose key (text before the first separator, white space trimmed) equals a pair's key are all
// replaced by key + sep + value; the pairs not found are appended in list order. The result ends with one
// line feed; carriage returns at line ends are dropped. Bytes that are not UTF-8 are kept as they are.
std::string merge_kv_text(std::string_view text, char sep, const KvPairs& pairs);

// merge_kv_text on a file. A missing file (and its folders) is created. Errors: "Failed to create dir: {}",
// "Failed to read {}: {}", "Failed to write {}: {}".
std::expected<void, std::string> merge_kv_file(const std::filesystem::path& path, char sep, const KvPairs& pairs);

// Switches off the update checks of Forge and four mods, and JourneyMap's update check and announcement.
// Never fails: a file that is missing or cannot be read or written is skipped.
void disable_mod_update_checks(const std::filesystem::path& game_dir);

// Replaces `path` with `bytes` through a temporary file and a rename; an existing file keeps its mode.
std::expected<void, std::string> rewrite_file(const std::filesystem::path& path, std::string_view bytes);

// Held while the option files of one game folder are read and rewritten. One lock per folder in this process,
// keyed by option_files_key, so the launch, a preset and a pack meet on one lock however the settings spell the
// folder. Not reentrant.
class OptionFilesLock {
 public:
  OptionFilesLock(OptionFilesLock&&) noexcept = default;
  OptionFilesLock& operator=(OptionFilesLock&&) noexcept = default;
  ~OptionFilesLock();

 private:
  friend OptionFilesLock lock_option_files(const std::filesystem::path& game_dir);
  explicit OptionFilesLock(std::shared_ptr<std::mutex> m);
  std::shared_ptr<std::mutex> mutex_;
};

[[nodiscard]] OptionFilesLock lock_option_files(const std::filesystem::path& game_dir);

// The folder's one spelling (platform::normal_folder), the same the launch works in.
std::string option_files_key(const std::filesystem::path& game_dir);

}  // namespace minecraft
