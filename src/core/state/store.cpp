#include "state/store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fmt/format.h>

#include "platform/fs.hpp"

namespace state {

std::expected<AppState::Guard, std::string> AppState::lock() {
  auto g = persisted_.lock();
  if (!g) return std::unexpected(kStateLockPoisoned);
  return std::move(*g);
}

namespace {

std::expected<void, std::string> create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("{} (os error {})", ec.message(), ec.value()));
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(platform::errno_text(errno));
  if (!std::filesystem::is_directory(dir, ec)) return std::unexpected(platform::errno_text(ENOTDIR));
  return {};
}

}  // namespace

std::expected<void, std::string> save_state(const platform::Folders& folders, const PersistedState& state) {
  auto dir = platform::launcher_config_dir(folders);
  if (auto r = create_dirs(dir); !r) return std::unexpected(fmt::format("Failed to create config dir: {}", r.error()));
  std::string text = state_file_text(state);
  if (auto r = platform::write_file_atomic(platform::state_file_path(folders), text, 0600); !r)
    return std::unexpected(fmt::format("Failed to save state: {}", r.error()));
  return {};
}

std::expected<PersistedState, std::string> load_state_file(const platform::Folders& folders) {
  auto text = platform::read_file(platform::state_file_path(folders));
  if (!text) return std::unexpected(text.error());
  if (!platform::is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  return parse_persisted(*text);
}

}  // namespace state
