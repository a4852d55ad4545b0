/*
 * Closes owned descriptors and bounds socket waits, either per call through socket options or by a
 * deadline that holds across interrupted polls.
 */
#include "platform/fd.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

Fd& Fd::operator=(Fd&& o) noexcept {
  // Without this check a self-move would close the descriptor and keep its number.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

void set_socket_timeouts(int fd, std::chrono::milliseconds each) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(each.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((each.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int wait_ready(int fd, short events, std::chrono::steady_clock::time_point until) {
  for (;;) {
    // Rounded up: 0.4 ms left still waits 1 ms, where truncation would give 0 and time out early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, events, 0};
    // A wait cut to INT_MAX simply goes round again.
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (n > 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
  }
}

bool try_again(int err) { return err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace platform
