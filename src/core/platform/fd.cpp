/*
 * Closes an owned descriptor when another is moved over it or its holder ends, and sets socket
 * time-outs.
 */
#include "platform/fd.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

Fd& Fd::operator=(Fd&& o) noexcept {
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
  // 1500 ms becomes 1 s and 500000 µs; 0 ms means no time-out at all.
  tv.tv_usec = static_cast<suseconds_t>((each.count() % 1000) * 1000);
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace platform
