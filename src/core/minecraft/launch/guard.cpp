/*
 * Keeps a process-wide set of the folders being prepared: a key goes in when a guard is acquired
 * and comes out when that guard is destroyed, both under one mutex. A claim hands the resolved
 * path and its guard back together, so the folder stays held as long as the caller keeps the
 * result.
 */
#include "minecraft/launch/guard.hpp"

#include <mutex>
#include <set>

namespace minecraft {

namespace {
std::mutex busy_mutex;
std::set<std::string>& busy_folders() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

std::optional<FolderGuard> FolderGuard::try_acquire(const std::filesystem::path& game_dir) {
  std::error_code ec;
  // Links are resolved where the path exists, so different spellings share one key: "/g/." and
  // "/g/" both end as "/g".
  auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(game_dir, ec), ec).lexically_normal().string();
  if (ec) key = std::filesystem::absolute(game_dir).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::lock_guard l(busy_mutex);
  if (!busy_folders().insert(key).second) return std::nullopt;
  return FolderGuard(key);
}

FolderGuard::~FolderGuard() {
  // A moved-from guard has an empty key and must not release the folder its successor still holds.
  if (key_.empty()) return;
  std::lock_guard l(busy_mutex);
  busy_folders().erase(key_);
}

std::expected<ClaimedFolder, std::string> claim_game_folder(const state::LauncherSettings& settings) {
  if (settings.game_dir.empty()) return std::unexpected(std::string("Не удалось создать папку игры: пустой путь"));
  auto folder = state::game_folder(settings);
  if (!folder) return std::unexpected(folder.error());
  auto guard = FolderGuard::try_acquire(*folder);
  if (!guard) return std::unexpected(std::string(kFolderBusy));
  return ClaimedFolder{std::move(*folder), std::move(*guard)};
}

}  // namespace minecraft
