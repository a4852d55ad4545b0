// An owned file or socket descriptor: closed when it goes out of scope, on every way out.
#pragma once

#include <chrono>
#include <utility>

namespace platform {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The per-call read and write time-outs of a socket; a failure to set them is ignored.
void set_socket_timeouts(int fd, std::chrono::milliseconds each);

// Waits until `fd` is ready for `events` (poll flags): 0 when ready, or on an error that the next call reports;
// ETIMEDOUT once `until` has passed; else the errno of the failed wait.
int wait_ready(int fd, short events, std::chrono::steady_clock::time_point until);

// An errno after which a non-blocking call is simply made again.
bool try_again(int err);

}  // namespace platform
