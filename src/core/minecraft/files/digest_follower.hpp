// Digests of a file taken on a thread beside the one writing it: the follower reads back from the page cache
// what has been written so far, so hashing a large download runs beside its transfer instead of after each
// piece of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace minecraft {

class DigestFollower {
 public:
  // One per writing thread, its thread started with the first file it follows and kept for the thread's life.
  static DigestFollower& of_this_thread();

  ~DigestFollower();
  DigestFollower(const DigestFollower&) = delete;
  DigestFollower& operator=(const DigestFollower&) = delete;

  // Follows `fd` (open for reading) from byte `from` on, handing each piece read back to `digest`, on the
  // follower's thread. An exception thrown by `digest` counts as bytes not read back.
  void start(int fd, std::uint64_t from, std::function<void(std::string_view)> digest);
  // The file now holds its bytes up to `end`.
  void wrote(std::uint64_t end);
  // Waits until every byte written has gone to `digest`, then lets go of the file; false when it could not be
  // read back.
  bool finish();

 private:
  DigestFollower() = default;
  void run();

  std::mutex mutex_;
  std::condition_variable wake_, caught_up_;
  std::thread thread_;
  int fd_ = -1;
  std::function<void(std::string_view)> digest_;  // empty while no file is followed
  std::uint64_t hashed_ = 0, written_ = 0;
  bool failed_ = false, quit_ = false;
};

}  // namespace minecraft
