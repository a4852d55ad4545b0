// One launch or repair at a time per game folder: two of them would write the same files and ".part" files.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "state/settings.hpp"

namespace minecraft {

inline constexpr const char* kFolderBusy = "Подготовка игры в этой папке уже идёт, дождитесь её окончания";

class FolderGuard {
 public:
  // None when a launch or repair of the same folder is preparing.
  static std::optional<FolderGuard> try_acquire(const std::filesystem::path& game_dir);
  FolderGuard(FolderGuard&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }
  FolderGuard& operator=(FolderGuard&&) = delete;
  ~FolderGuard();

 private:
  explicit FolderGuard(std::string key) : key_(std::move(key)) {}
  std::string key_;
};

struct ClaimedFolder {
  std::filesystem::path dir;  // absolute
  FolderGuard guard;
};

// The settings' game folder, held for one launch or repair; kFolderBusy while another one prepares it.
std::expected<ClaimedFolder, std::string> claim_game_folder(const state::LauncherSettings& settings);

}  // namespace minecraft
