#include "minecraft/files/digest_follower.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace minecraft {

DigestFollower& DigestFollower::of_this_thread() {
  thread_local DigestFollower follower;
  return follower;
}

DigestFollower::~DigestFollower() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DigestFollower::start(int fd, std::uint64_t from, std::function<void(std::string_view)> digest) {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  std::lock_guard lock(mutex_);
  fd_ = fd;
  digest_ = std::move(digest);
  hashed_ = written_ = from;
  failed_ = false;
}

void DigestFollower::wrote(std::uint64_t end) {
  {
    std::lock_guard lock(mutex_);
    written_ = end;
  }
  wake_.notify_all();
}

bool DigestFollower::finish() {
  std::unique_lock lock(mutex_);
  caught_up_.wait(lock, [&] { return failed_ || hashed_ == written_; });
  digest_ = nullptr;
  return !failed_;
}

void DigestFollower::run() {
  // Small enough to stay in the core's cache between the read and the digest.
  std::vector<char> buf(64 * 1024);
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return quit_ || (digest_ && !failed_ && hashed_ < written_); });
    if (quit_) return;
    const std::uint64_t at = hashed_;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(written_ - at, buf.size()));
    // Not touched by the writer until this piece is counted: finish() waits for that.
    const auto& digest = digest_;
    const int fd = fd_;
    lock.unlock();
    ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    while (n < 0 && errno == EINTR) n = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    bool taken = n > 0;
    if (taken) {
      try {
        digest(std::string_view(buf.data(), static_cast<std::size_t>(n)));
      } catch (...) {
        taken = false;  // a digest that failed counts as bytes not read back
      }
    }
    lock.lock();
    if (!taken) failed_ = true;
    else hashed_ += static_cast<std::uint64_t>(n);
    if (failed_ || hashed_ == written_) caught_up_.notify_all();
  }
}

}  // namespace minecraft
