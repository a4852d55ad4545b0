/*
 * Turns a stored backup record into files in the game folder. Planning filters the keys through
 * the allow-list and decodes the contents without touching the disk; running the plan writes file
 * by file and counts successes, which the answer then reports.
 */
#include "online/cloud_restore.hpp"

#include <algorithm>
#include <system_error>

#include "net/url.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace online {

namespace {

// U+0000-U+001F, U+007F-U+009F (in UTF-8 the last are C2 80 to C2 9F), and "*:<>?|.
bool has_forbidden_character(std::string_view key) {
  // The scan goes byte by byte. C2 85 is refused as a control character while C2 A0 passes, and
  // the bounds check covers a C2 that ends the key.
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < key.size()) {
      auto d = static_cast<unsigned char>(key[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
    if (std::string_view("\"*:<>?|").find(static_cast<char>(c)) != std::string_view::npos) return true;
  }
  return false;
}

bool good_segments(std::string_view key) {
  std::size_t parts = 0;
  for (std::size_t start = 0;;) {
    // For the last part find gives npos, which min turns into the key's length; that value also
    // ends the loop.
    std::size_t end = std::min(key.find('/', start), key.size());
    std::string_view seg = key.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.back() == '.' || seg.back() == ' ') return false;
    ++parts;
    if (end == key.size()) break;
    start = end + 1;
  }
  return parts >= 5;
}

}  // namespace

bool is_safe_cloud_restore_path(std::string_view key) {
  if (key.empty() || key.size() > 240) return false;
  if (key.find("..") != std::string_view::npos || key.find('\\') != std::string_view::npos ||
      key.find("//") != std::string_view::npos) {
    return false;
  }
  if (key.front() == '/' || key.back() == '/') return false;
  if (has_forbidden_character(key)) return false;
  if (key == "options.txt" || key == "optionsof.txt") return true;
  // The prefix must match in case, the extension need not: "A.JSON" is accepted.
  return key.starts_with(kJourneymapPrefix) && net::iends_with_ascii(key, ".json") && good_segments(key);
}

std::expected<RestorePlan, std::string> plan_cloud_restore(const json::Value& record) {
  if (!record.is_object()) return std::unexpected(kNoBackupYet);
  auto exists = record.find("exists");
  if (exists == record.end() || !exists->is_boolean() || !exists->get<bool>()) return std::unexpected(kNoBackupYet);
  auto files = record.find("files");
  if (files == record.end() || !files->is_object()) return std::unexpected(kBackupWithoutFiles);
  RestorePlan plan;
  if (auto updated = record.find("updatedAt"); updated != record.end()) plan.updated_at = *updated;
  // json::Value keeps object members sorted by key: this is ascending key order.
  for (const auto& [key, value] : files->items()) {
    // A bad entry is dropped alone, so a plan may end up with no files and still be a success.
    if (!value.is_string() || !is_safe_cloud_restore_path(key)) continue;
    auto bytes = platform::base64_decode(value.get_ref<const std::string&>());
    if (!bytes) continue;
    plan.files.push_back({key, std::move(*bytes)});
  }
  return plan;
}

RestoreOutcome run_cloud_restore(const std::filesystem::path& game_dir, const RestorePlan& plan) {
  RestoreOutcome outcome;
  std::error_code ec;
  std::filesystem::create_directories(game_dir, ec);  // a failure shows as failed writes
  for (const auto& file : plan.files) {
    // Files already written stay when a later one fails; nothing is rolled back.
    if (!platform::write_below(game_dir, file.key, file.bytes)) continue;
    ++outcome.restored_files;
    if (file.key.starts_with(kJourneymapPrefix)) ++outcome.waypoint_count;
  }
  return outcome;
}

json::Doc restore_answer(const RestoreOutcome& outcome, const json::Value& updated_at) {
  json::Doc d = json::Doc::object();
  d["restoredFiles"] = outcome.restored_files;
  d["updatedAt"] = json::to_doc(updated_at);
  d["waypointCount"] = outcome.waypoint_count;
  return d;
}

}  // namespace online
