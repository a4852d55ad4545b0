// Putting the steps of several threads in a fixed order, without sleeps: a count to wait on, and a call made
// once a thread has ended. Every wait is bounded, so a fault shows as a failed check instead of a hung test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace testing_support {

inline constexpr std::chrono::seconds kOrderBound{30};

// A latch whose wait gives up after a bound.
class BoundedLatch {
 public:
  explicit BoundedLatch(int count) : left_(count) {}

  void count_down() {
    std::lock_guard lock(mutex_);
    if (left_ > 0) --left_;
    zero_.notify_all();
  }
  // true once the count is 0; false when the bound passed first.
  bool wait(std::chrono::seconds bound = kOrderBound) {
    std::unique_lock lock(mutex_);
    return zero_.wait_for(lock, bound, [&] { return left_ == 0; });
  }
  // As many threads as the count meet here: none goes on before all are in.
  bool arrive_and_wait(std::chrono::seconds bound = kOrderBound) {
    count_down();
    return wait(bound);
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int left_;
};

// Calls `then` on the calling thread when it ends, after everything it ran has returned. Not for the test's own
// thread, which ends with the process.
inline void when_this_thread_ends(std::function<void()> then) {
  struct AtExit {
    std::function<void()> then;
    ~AtExit() {
      if (then) then();
    }
  };
  thread_local AtExit at_exit;
  at_exit.then = std::move(then);
}

}  // namespace testing_support
