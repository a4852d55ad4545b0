#include "online/cloud_backup.hpp"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "net/url.hpp"
#include "online/cloud_restore.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace online {

namespace fs = std::filesystem;

namespace {

bool has_json_extension(std::string_view name) {
  return name.size() > 5 && net::iends_with_ascii(name, ".json");  // ".json" alone has no extension
}

std::string key_text(const std::string& native) {
  std::string key = platform::utf8_lossy(native);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// A readable regular file (links followed) as a candidate, or nothing.
std::optional<ProfileFile> readable_file(const fs::path& path, std::string key) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || ::access(path.c_str(), R_OK) != 0) return std::nullopt;
  return ProfileFile{std::move(key), path, size};
}

void walk(const fs::path& dir, const std::string& key_prefix, int depth, std::vector<ProfileFile>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code entry_ec;
    fs::file_status own = entry.symlink_status(entry_ec);
    if (entry_ec) continue;
    const std::string name = entry.path().filename().native();
    const std::string key = key_prefix + "/" + key_text(name);
    if (fs::is_directory(own)) {
      if (depth < kMaxWalkDepth) walk(entry.path(), key, depth + 1, out);
      continue;
    }
    if (!has_json_extension(name)) continue;
    // A link to a folder is not a regular file, so it is neither entered nor read.
    if (auto file = readable_file(entry.path(), key)) out.push_back(std::move(*file));
  }
}

// journeymap/data/mp when each of the three is a folder itself, not a link: a restore follows no link inside the
// game folder, so what lies behind one would go up but never come back.
std::optional<fs::path> journeymap_folder(const fs::path& game_dir) {
  fs::path folder = game_dir;
  for (const char* part : {"journeymap", "data", "mp"}) {
    folder /= part;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
  }
  return folder;
}

}  // namespace

std::vector<ProfileFile> collect_journeymap_json_files(const fs::path& game_dir, const fs::path& folder) {
  std::vector<ProfileFile> out;
  fs::path rel = folder.lexically_relative(game_dir);
  if (rel.empty() || *rel.begin() == "..") return out;  // outside the game folder
  std::string prefix = key_text(rel.native());
  while (prefix.ends_with('/')) prefix.pop_back();
  walk(folder, prefix, 0, out);
  return out;
}

ProfileView look_at_profile(const fs::path& game_dir) {
  ProfileView view;
  for (const char* name : {"options.txt", "optionsof.txt"}) {
    if (auto file = readable_file(game_dir / name, name)) view.option_files.push_back(std::move(*file));
  }
  if (auto journeymap = journeymap_folder(game_dir))
    view.journeymap_files = collect_journeymap_json_files(game_dir, *journeymap);
  return view;
}

BackupPlan plan_cloud_backup(const ProfileView& view) {
  BackupPlan plan;
  std::map<std::string, std::size_t> position;
  auto put = [&](const ProfileFile& f) {
    plan.total_bytes += f.size;
    if (auto it = position.find(f.key); it != position.end()) {
      plan.take[it->second] = f;  // the same key again: the later file replaces the earlier one
      return;
    }
    position.emplace(f.key, plan.take.size());
    plan.take.push_back(f);
  };
  for (const auto& f : view.option_files) {
    if (f.size <= kMaxOptionFileBytes) put(f);
  }
  for (const auto& f : view.journeymap_files) {
    if (plan.take.size() >= kMaxBackupEntries) break;
    if (!is_safe_cloud_restore_path(f.key)) continue;
    if (plan.total_bytes + f.size > kMaxBackupBytes) continue;
    put(f);
  }
  return plan;
}

BackupMap read_backup_files(const BackupPlan& plan) {
  BackupMap map;
  for (const auto& f : plan.take) {
    // Only the size planned: a file that grew, or was swapped for a FIFO, since it was looked at is left out.
    auto bytes = platform::read_regular_file(f.path, f.size);
    if (!bytes) continue;
    map[f.key] = platform::base64_encode(*bytes);
  }
  return map;
}

}  // namespace online
