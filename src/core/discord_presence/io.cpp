/*
 * Moves exact byte counts over a non-blocking exchange on a Unix stream: each transfer loop waits
 * for readiness, makes one socket call, advances by what that call moved, and repeats until the
 * count is met. Failures come back as text, and a failed transfer does not say how many bytes had
 * already gone through.
 */
#include "discord_presence/io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/fs.hpp"

namespace discord_presence {

namespace {

#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int kSendFlags = MSG_DONTWAIT;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Waits until `fd` is ready for `events`, or fails once `until` has passed.
std::expected<void, std::string> wait_ready(int fd, short events, Clock::time_point until) {
  int err = platform::wait_ready(fd, events, until);
  if (err == 0) return {};
  return std::unexpected(err == ETIMEDOUT ? std::string(kTimedOut) : platform::errno_text(err));
}

using platform::try_again;

}  // namespace

std::optional<platform::Fd> open_unix_stream() {
#if defined(SOCK_CLOEXEC)
  platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
#else
  platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (fd) ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
#endif
  if (!fd) return std::nullopt;
#if defined(SO_NOSIGPIPE)
  int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

// The socket may take only part of the bytes: if 4 of 10 are accepted, `done` is 4 and the next
// round offers the last 6. Empty input succeeds without a wait, even when `until` has passed.
std::expected<void, std::string> write_all(int fd, std::string_view bytes, Clock::time_point until) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (auto w = wait_ready(fd, POLLOUT, until); !w) return w;
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, kSendFlags);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) return std::unexpected(std::string("Discord IPC write accepted no bytes"));
    else if (!try_again(errno)) return std::unexpected(platform::errno_text(errno));
  }
  return {};
}

std::expected<void, std::string> read_exact(int fd, char* out, std::size_t n, Clock::time_point until) {
  std::size_t got = 0;
  while (got < n) {
    if (auto w = wait_ready(fd, POLLIN, until); !w) return w;
    // Readiness can be gone by the time of the call, so MSG_DONTWAIT keeps it from blocking past
    // `until`; a try-again error just polls once more.
    ssize_t r = ::recv(fd, out + got, n - got, MSG_DONTWAIT);
    if (r > 0) got += static_cast<std::size_t>(r);
    else if (r == 0) return std::unexpected(std::string(kStreamEnded));
    else if (!try_again(errno)) return std::unexpected(platform::errno_text(errno));
  }
  return {};
}

}  // namespace discord_presence
