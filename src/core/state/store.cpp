/*
 * Keeps the launcher's state on disk and hands out the copy in memory only under a lock, which is
 * refused once poisoned. A save replaces the whole file atomically; a load checks the bytes as
 * UTF-8 before parsing them. At startup a missing file silently gives nothing, an unreadable one
 * is reported, and an invalid one is first copied aside, because the next save replaces the
 * original.
 */
#include "state/store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

#include "platform/fs.hpp"

namespace state {

std::expected<AppState::Guard, std::string> AppState::lock() {
  auto g = persisted_.lock();
  if (!g) return std::unexpected(kStateLockPoisoned);
  // The guard is moved out with the lock still held, so the caller holds it until the guard is
  // destroyed.
  return std::move(*g);
}

namespace {

// Only the last folder is made with 0700; missing parents get the default mode, and a folder that
// already exists keeps the mode it has.
std::expected<void, std::string> create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("{} (os error {})", ec.message(), ec.value()));
  }
  // EEXIST passes because another process may have made the folder since the check above; the next
  // line then tells a folder from some other file of that name.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(platform::errno_text(errno));
  if (!std::filesystem::is_directory(dir, ec)) return std::unexpected(platform::errno_text(ENOTDIR));
  return {};
}

}  // namespace

std::expected<void, std::string> save_state(const platform::Folders& folders, const PersistedState& state) {
  auto dir = platform::launcher_config_dir(folders);
  if (auto r = create_dirs(dir); !r) return std::unexpected(fmt::format("Failed to create config dir: {}", r.error()));
  std::string text = state_file_text(state);
  // The folder is synced too: a sign-out must not come back as the old entry after a power cut.
  if (auto r = platform::write_file_atomic(platform::state_file_path(folders), text, 0600,
                                           platform::Durability::FileAndFolder);
      !r)
    return std::unexpected(fmt::format("Failed to save state: {}", r.error()));
  return {};
}

namespace {

std::expected<PersistedState, std::string> read_state_text(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  return parse_persisted(text);
}

}  // namespace

std::expected<PersistedState, std::string> load_state_file(const platform::Folders& folders) {
  auto text = platform::read_file(platform::state_file_path(folders));
  if (!text) return std::unexpected(text.error());
  return read_state_text(*text);
}

std::filesystem::path rejected_state_file_path(const platform::Folders& folders) {
  auto p = platform::state_file_path(folders);
  // `+=` appends without a separator, so the copy is state.json.invalid beside the original.
  p += ".invalid";
  return p;
}

std::optional<PersistedState> load_state_at_startup(const platform::Folders& folders, std::ostream& err) {
  platform::remove_stale_temporaries(platform::launcher_config_dir(folders));
  const auto path = platform::state_file_path(folders);
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as present and is reported by the read
  // below instead of passing for a first run.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  auto text = platform::read_file(path);
  if (!text) {
    err << fmt::format("state.json could not be read ({}); starting with the default settings, and the first save "
                       "replaces it\n",
                       text.error());
    return std::nullopt;
  }
  if (auto state = read_state_text(*text)) return std::move(*state);

  const auto kept = rejected_state_file_path(folders);
  // The bytes are kept exactly as read and replace an earlier kept copy. state.json itself stays,
  // so each start repeats this until a save succeeds.
  if (auto w = platform::write_file_atomic(kept, *text, 0600, platform::Durability::FileAndFolder); !w) {
    err << fmt::format("state.json is not valid and could not be kept aside ({}); starting with the default "
                       "settings, and the first save replaces it\n",
                       w.error());
  } else {
    ::chmod(kept.c_str(), 0600);  // the owner alone reads it, whatever the umask left: it may hold the tokens
    err << fmt::format("state.json is not valid; kept as {}; starting with the default settings\n",
                       platform::path_text(kept));
  }
  return std::nullopt;
}

}  // namespace state
