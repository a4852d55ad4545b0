#include "minecraft/files/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/thread_order.hpp"

namespace {

using testing_support::BoundedLatch;

TEST(ForEachParallel, EveryIndexOnceOverSeveralThreadsAndAStopHandsOutNoMore) {
  std::vector<std::atomic<int>> seen(1000);
  std::mutex m;
  std::set<std::thread::id> threads;
  // The first four calls wait for each other, so four threads are in at once: the helpers cannot take every
  // index before the calling thread starts.
  BoundedLatch four_in(4);
  minecraft::for_each_parallel(seen.size(), 4, [&](std::size_t i) {
    ++seen[i];
    {
      std::lock_guard lock(m);
      threads.insert(std::this_thread::get_id());
    }
    if (i < 4) {
      EXPECT_TRUE(four_in.arrive_and_wait()) << "fewer than four threads";
    }
    return true;
  });
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
  EXPECT_EQ(threads.size(), 4u);
  EXPECT_TRUE(threads.contains(std::this_thread::get_id())) << "the calling thread works too";

  // Indices go out in order; after a false no further one does.
  std::vector<std::size_t> order;
  minecraft::for_each_parallel(1000, 1, [&](std::size_t i) {
    order.push_back(i);
    return i != 10;
  });
  EXPECT_EQ(order.size(), 11u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  // A throw on a helper thread comes back to the caller instead of ending the process.
  EXPECT_THROW(minecraft::for_each_parallel(1000, 4,
                                            [&](std::size_t i) {
                                              if (i == 3) throw std::runtime_error("boom");
                                              return true;
                                            }),
               std::runtime_error);
  minecraft::for_each_parallel(0, 4, [](std::size_t) -> bool { throw std::logic_error("never called"); });
}

TEST(ForEachParallel, RethrowsTheFirstExceptionThrownNotALaterOne) {
  // One call on the helper thread, one on the calling thread. The helper's throws; the caller's throws only once
  // the helper thread has ended, by when the first has long been caught.
  const auto caller = std::this_thread::get_id();
  BoundedLatch both_in(2);
  BoundedLatch helper_ended(1);
  try {
    minecraft::for_each_parallel(2, 2, [&](std::size_t) -> bool {
      EXPECT_TRUE(both_in.arrive_and_wait());
      if (std::this_thread::get_id() != caller) {
        testing_support::when_this_thread_ends([&] { helper_ended.count_down(); });
        throw std::runtime_error("first");
      }
      EXPECT_TRUE(helper_ended.wait());
      throw std::runtime_error("second");
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

}  // namespace
