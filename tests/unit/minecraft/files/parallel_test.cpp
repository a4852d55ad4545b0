#include "minecraft/files/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ForEachParallel, EveryIndexOnceOverSeveralThreadsAndAStopHandsOutNoMore) {
  std::vector<std::atomic<int>> seen(1000);
  std::mutex m;
  std::set<std::thread::id> threads;
  minecraft::for_each_parallel(seen.size(), 4, [&](std::size_t i) {
    ++seen[i];
    std::lock_guard lock(m);
    threads.insert(std::this_thread::get_id());
    return true;
  });
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
  EXPECT_LE(threads.size(), 4u);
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

}  // namespace
