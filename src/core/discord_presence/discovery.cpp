/*
 * Finds a listening socket of the current user and returns it connected. The environment and a
 * fallback give the folders, each folder expands to a fixed series of socket paths, and
 * connect_first tries them in order until one passes the checks in connect_to. A place that fails
 * is passed over silently, so the caller learns only that no socket was found.
 */
#include "discord_presence/discovery.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "discord_presence/io.hpp"

namespace discord_presence {

namespace {

// A path split for comparison. The parts are views into the text given to components, so that text
// must outlive them.
struct Components {
  bool absolute = false;
  std::vector<std::string_view> parts;
  bool operator==(const Components&) const = default;
};

Components components(std::string_view s) {
  Components c;
  c.absolute = s.starts_with('/');
  // The loop below drops every "." part, so a leading one is recorded here: "./a" becomes ".",
  // "a", while "a/." becomes just "a".
  if (!c.absolute && (s == "." || s.starts_with("./"))) c.parts.push_back(".");
  for (std::size_t i = 0; i <= s.size();) {
    std::size_t end = s.find('/', i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view part = s.substr(i, end - i);
    if (!part.empty() && part != ".") c.parts.push_back(part);
    // Steps past the slash. At the last part end equals the size, so i goes one beyond it and the
    // loop stops; an empty string takes one pass and yields no part.
    i = end + 1;
  }
  return c;
}

// The listening process must be the current user's too: the file's owner alone could be swapped under us.
bool served_by_current_user(int fd) {
#if defined(SO_PEERCRED)
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

// Cheap checks on the path come first, then the connection, then the check on the peer, whose
// credentials can be read only once the socket is connected.
std::optional<platform::Fd> connect_to(const std::filesystem::path& place, platform::TargetOs os,
                                       std::chrono::milliseconds deadline) {
  const std::string& text = place.native();
  // Zeroed so that the path copied in below, always shorter than sun_path, is followed by a NUL.
  sockaddr_un addr{};
  // A longer path would be cut short: skip it like any place that does not connect.
  if (text.size() > max_socket_path(os) || text.size() >= sizeof addr.sun_path) return std::nullopt;
  struct stat st{};
  // stat follows links, so the owner compared is that of the link's target.
  if (::stat(text.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return std::nullopt;
  auto fd = open_unix_stream();
  if (!fd) return std::nullopt;
  // Linux waits on a listener whose queue is full for as long as the send time-out allows; both time-outs stay.
  platform::set_socket_timeouts(fd->get(), deadline);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, text.data(), text.size());
  if (::connect(fd->get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  if (!served_by_current_user(fd->get())) return std::nullopt;
  return std::move(*fd);
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a.native()) == components(b.native());
}

std::vector<std::filesystem::path> candidate_folders(const platform::EnvLookup& env,
                                                     const std::filesystem::path& fallback) {
  std::vector<std::filesystem::path> out;
  auto add = [&out](const std::filesystem::path& p) {
    // The first spelling wins: with TMPDIR set to "/tmp/" and the fallback "/tmp", only "/tmp/"
    // stays. A linear search is enough for at most five folders.
    for (const auto& have : out)
      if (same_path(have, p)) return;
    out.push_back(p);
  };
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
    if (auto v = env(name)) add(std::filesystem::path(*v));
  add(fallback);
  return out;
}

std::vector<std::filesystem::path> socket_places(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  out.reserve(kSocketNumbers * kSubPaths.size());
  // Ten numbers times nine sub-paths make 90 places, and number 0 is tried under every sub-path
  // before number 1.
  for (int n = 0; n < kSocketNumbers; ++n)
    for (std::string_view sub : kSubPaths) out.push_back(folder / sub / ("discord-ipc-" + std::to_string(n)));
  return out;
}

// The address field is 104 bytes on macOS and 108 on Linux, less one for the NUL.
std::size_t max_socket_path(platform::TargetOs os) { return os == platform::TargetOs::MacOs ? 103 : 107; }

std::expected<platform::Fd, std::string> connect_first(const std::vector<std::filesystem::path>& folders,
                                                       platform::TargetOs os, std::chrono::milliseconds deadline) {
  for (const auto& folder : folders) {
    std::error_code ec;
    // With an error code passed, a missing or unreadable folder gives false instead of an
    // exception.
    if (!std::filesystem::is_directory(folder, ec)) continue;
    for (const auto& place : socket_places(folder))
      if (auto fd = connect_to(place, os, deadline)) return std::move(*fd);
  }
  return std::unexpected(std::string(kSocketNotFound));
}

}  // namespace discord_presence
