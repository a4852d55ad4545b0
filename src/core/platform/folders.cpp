/*
 * Works out the user's config and data folders from an environment lookup, then derives the
 * launcher's own paths by joining names onto them. Nothing here creates a folder or checks that
 * one exists.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {

std::optional<std::filesystem::path> home_dir(const EnvLookup& env) {
  if (auto h = env("HOME"); h && !h->empty()) return std::filesystem::path(*h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit, hence the fixed size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A user without an entry gives 0 with a null result, so both are tested. pw_dir points into
  // buf, so the path is copied out before returning.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir) {
    return std::filesystem::path(result->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg(const EnvLookup& env, const char* name) {
  auto v = env(name);
  if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
  return std::filesystem::path(*v);
}

}  // namespace

Folders user_folders(TargetOs os, const EnvLookup& env) {
  auto home = home_dir(env);
  if (os == TargetOs::MacOs) {
    auto base = home ? *home / "Library" / "Application Support" : std::filesystem::path(".");
    return {base, base};
  }
  auto config = xdg(env, "XDG_CONFIG_HOME");
  auto data = xdg(env, "XDG_DATA_HOME");
  std::filesystem::path fallback = home ? *home : std::filesystem::path(".");
  // Each folder falls back on its own: with HOME=/h and only XDG_CONFIG_HOME=/c set, the result is
  // /c and /h/.local/share.
  return {config ? *config : (home ? *home / ".config" : fallback),
          data ? *data : (home ? *home / ".local" / "share" : fallback)};
}

std::filesystem::path launcher_config_dir(const Folders& f) { return f.config / "varnholt-minecraft"; }
std::filesystem::path state_file_path(const Folders& f) { return launcher_config_dir(f) / "state.json"; }
std::filesystem::path default_game_dir(const Folders& f) { return f.data / "VarnholtMinecraft"; }

}  // namespace platform
