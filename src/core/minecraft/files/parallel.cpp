/*
 * Hands the indexes of a job to several threads through one shared counter, the calling thread
 * working alongside its helpers.
 */
#include "minecraft/files/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace minecraft {

std::size_t hash_workers() {
  // The standard lets this be 0 when the core count is unknown; the clamp then gives one worker.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 16);
}

void for_each_parallel(std::size_t count, std::size_t workers, const std::function<bool(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto worker = [&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        if (!work(i)) stop = true;
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        // Only the first exception survives; later ones from calls already running are dropped.
        if (!failure) failure = std::current_exception();
        stop = true;
      }
    }
  };
  // Three items with eight workers make two helpers plus the caller; a count of 0 starts no
  // thread.
  const std::size_t threads = std::min(std::max<std::size_t>(workers, 1), count);
  std::vector<std::jthread> helpers;
  helpers.reserve(threads > 0 ? threads - 1 : 0);
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
  if (threads > 0) worker();
  // The join must come before failure is read without its lock.
  helpers.clear();  // joins
  if (failure) std::rethrow_exception(failure);
}

}  // namespace minecraft
