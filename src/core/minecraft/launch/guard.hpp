// One launch or repair at a time per game folder: two of them would write the same files and ".part" files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace minecraft
