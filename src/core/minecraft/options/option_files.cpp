#include "minecraft/options/option_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace minecraft {

namespace {

// Unicode White_Space code points.
bool is_space_cp(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one well-formed UTF-8 sequence of 1 to 3 bytes (every White_Space code point fits in 3).
bool decode_at(std::string_view s, std::size_t i, std::size_t len, char32_t& out) {
  if (i + len > s.size()) return false;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (len == 1) {
    if (b(0) >= 0x80) return false;
    out = b(0);
    return true;
  }
  for (std::size_t k = 1; k < len; ++k)
    if ((b(k) & 0xC0) != 0x80) return false;
  if (len == 2) {
    if ((b(0) & 0xE0) != 0xC0) return false;
    out = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Rejects overlong forms: C0 A0 would otherwise decode to 0x20 and pass for a space.
    return out >= 0x80;
  }
  if ((b(0) & 0xF0) != 0xE0) return false;
  out = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return out >= 0x800;
}

// Strips one code point per round from each end until a round removes nothing. The result is a
// view into s, so the text behind it must stay alive.
std::string_view trim_space(std::string_view s) {
  for (bool moved = true; moved && !s.empty();) {
    moved = false;
    for (std::size_t len = 1; len <= 3; ++len) {
      char32_t c;
      if (decode_at(s, 0, len, c) && is_space_cp(c)) {
        s.remove_prefix(len);
        moved = true;
        break;
      }
    }
  }
  for (bool moved = true; moved && !s.empty();) {
    moved = false;
    // Tries the last 1, 2, then 3 bytes: for a trailing C2 A0, one byte fails to decode and two
    // give U+00A0. The bound on len keeps s.size() - len from wrapping around.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
      char32_t c;
      if (decode_at(s, s.size() - len, len, c) && is_space_cp(c)) {
        s.remove_suffix(len);
        moved = true;
        break;
      }
    }
  }
  return s;
}

// Views into text, without line ends: "a\r\nb\n" gives "a" and "b", with no empty line after the
// final break.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Every occurrence, left to right, not overlapping.
bool replace_all(std::string& text, std::string_view from, std::string_view to) {
  bool changed = false;
  // Moving on by to.size() skips the inserted text, so a replacement that contains from is not
  // matched again. from must not be empty, as an empty string is found at every position.
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
    changed = true;
  }
  return changed;
}

std::optional<std::string> read_utf8(const std::filesystem::path& p) {
  auto text = platform::read_file(p);
  if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::expected<void, std::string> rewrite_file(const std::filesystem::path& given, std::string_view bytes) {
  // A player's file that is a link stays a link: its target is the file replaced.
  std::error_code ec;
  std::filesystem::path path = given;
  if (std::filesystem::is_symlink(given, ec)) {
    auto target = std::filesystem::canonical(given, ec);
    // If the link cannot be resolved, the given path is used as it is.
    if (!ec) path = target;
  }
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  // Keeps the set-id and sticky bits along with the permissions; a new file gets 0644.
  const mode_t mode = existed ? (st.st_mode & 07777) : 0644;
  if (auto w = platform::write_file_atomic(path, bytes, mode); !w) return w;
  // The umask applied to the new file; give the player's file back its own mode.
  if (existed) ::chmod(path.c_str(), mode);
  return {};
}

std::string merge_kv_text(std::string_view text, char sep, const KvPairs& pairs) {
  std::vector<bool> found(pairs.size(), false);
  std::string out;
  out.reserve(text.size() + 64);
  for (std::string_view line : split_lines(text)) {
    const KvPairs::value_type* pair = nullptr;
    if (auto at = line.find(sep); at != std::string_view::npos) {
      std::string_view key = trim_space(line.substr(0, at));
      for (std::size_t i = 0; i < pairs.size() && !pair; ++i) {
        if (pairs[i].first != key) continue;
        found[i] = true;
        pair = &pairs[i];
      }
    }
    if (pair) {
      out += pair->first;
      out += sep;
      out += pair->second;
    } else {
      out += line;
    }
    out += '\n';
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (found[i]) continue;
    out += pairs[i].first;
    out += sep;
    out += pairs[i].second;
    out += '\n';
  }
  if (out.empty()) out = "\n";
  return out;
}

std::expected<void, std::string> merge_kv_file(const std::filesystem::path& path, char sep, const KvPairs& pairs) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("Failed to create dir: {}", ec.message()));
  }
  std::string text;
  if (auto r = platform::read_file(path)) {
    text = std::move(*r);
  } else {
    // Only a file that is not there counts as empty; one that cannot be read is not overwritten.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
      return std::unexpected(fmt::format("Failed to read {}: {}", platform::path_text(path), r.error()));
  }
  if (auto w = rewrite_file(path, merge_kv_text(text, sep, pairs)); !w)
    return std::unexpected(fmt::format("Failed to write {}: {}", platform::path_text(path), w.error()));
  return {};
}

void disable_mod_update_checks(const std::filesystem::path& game_dir) {
  struct Edit {
    std::string_view file, search, replacement;
  };
  // Matched as plain text, spelling and case included. The forge.cfg row goes from false to true
  // because its key turns the check off.
  static constexpr Edit kEdits[] = {
      {"buildcraft/main.cfg", "B:updateCheck=true", "B:updateCheck=false"},
      {"Botania.cfg", "B:versionChecking.enabled=true", "B:versionChecking.enabled=false"},
      {"forge.cfg", "B:disableVersionCheck=false", "B:disableVersionCheck=true"},
      {"CodeChickenCore.cfg", "checkUpdates=true", "checkUpdates=false"},
      {"NEI/client.cfg", "checkUpdates=true", "checkUpdates=false"},
  };
  const auto config = game_dir / "config";
  for (const auto& e : kEdits) {
    const auto p = config / e.file;
    // A missing, unreadable or non-UTF-8 file is skipped, and one without a match is not
    // rewritten.
    auto text = read_utf8(p);
    if (!text) continue;
    if (replace_all(*text, e.search, e.replacement)) (void)rewrite_file(p, *text);
  }

  // Both spacings after the colon are listed because the search is literal and does not parse the
  // JSON.
  static constexpr std::pair<std::string_view, std::string_view> kJourneyMap[] = {
      {"\"announceMod\": true", "\"announceMod\": false"},
      {"\"announceMod\":true", "\"announceMod\":false"},
      {"\"checkUpdates\": true", "\"checkUpdates\": false"},
      {"\"checkUpdates\":true", "\"checkUpdates\":false"},
  };
  std::error_code ec;
  std::filesystem::directory_iterator it(game_dir / "journeymap" / "config", ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const auto p = it->path() / "journeymap.core.config";
    auto text = read_utf8(p);
    if (!text) continue;
    bool changed = false;
    // |= evaluates every replacement even after one has matched, so a file with both settings gets
    // both changes.
    for (const auto& [from, to] : kJourneyMap) changed |= replace_all(*text, from, to);
    if (changed) (void)rewrite_file(p, *text);
  }
}

// --- The per-folder lock -----------------------------------------------------------------------------

OptionFilesLock::OptionFilesLock(std::shared_ptr<std::mutex> m) : mutex_(std::move(m)) { mutex_->lock(); }

// A lock without a mutex has nothing to release. Otherwise the unlock comes first, and the
// member's share of the mutex is dropped afterwards.
OptionFilesLock::~OptionFilesLock() {
  if (mutex_) mutex_->unlock();
}

// The normalized path is the registry key, so spellings that normalize to the same folder share
// one lock.
std::string option_files_key(const std::filesystem::path& game_dir) { return platform::normal_folder(game_dir).native(); }

// Blocks until the folder is free. The mutex is not recursive, so a thread already holding a
// folder's lock must not ask for it again.
OptionFilesLock lock_option_files(const std::filesystem::path& game_dir) {
  static std::mutex registry_mutex;
  // Weak pointers let a mutex live only as long as someone holds or waits for it.
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;

  const std::string key = option_files_key(game_dir);
  std::shared_ptr<std::mutex> m;
  {
    std::lock_guard g(registry_mutex);
    auto& slot = registry[key];
    // m keeps the mutex alive from here on, so the sweep below cannot erase this folder's entry.
    m = slot.lock();
    if (!m) {
      m = std::make_shared<std::mutex>();
      slot = m;
    }
    // Forget folders nobody holds any more.
    for (auto i = registry.begin(); i != registry.end();) i = i->second.expired() ? registry.erase(i) : std::next(i);
  }
  // Locks only after registry_mutex is released: waiting for one folder does not hold up callers
  // for another.
  return OptionFilesLock(std::move(m));
}

}  // namespace minecraft
