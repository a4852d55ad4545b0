#include "minecraft/files/fetch_batch.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "minecraft/files/parallel.hpp"

namespace minecraft {

std::expected<std::size_t, std::string> fetch_all(net::HttpClient& client, std::span<const FetchJob> jobs,
                                                  const FetchOptions& options, const FetchRules& rules) {
  return fetch_all(client, jobs.size(), [jobs](std::size_t i) { return jobs[i]; }, options, rules);
}

std::expected<std::size_t, std::string> fetch_all(net::HttpClient& client, std::size_t n,
                                                  const std::function<FetchJob(std::size_t)>& job_at,
                                                  const FetchOptions& options, const FetchRules& rules) {
  std::vector<std::atomic<bool>> cut(n);  // per job: its transfer is no longer wanted
  std::mutex mutex;                       // one outcome at a time: the counts, `on_done` and the failure
  std::size_t wanted_below = n;           // jobs from here on are cut
  std::optional<std::string> failure;
  std::size_t finished = 0;
  std::size_t fetched = 0;
  const auto cut_from = [&](std::size_t first) {
    for (std::size_t j = first; j < wanted_below; ++j) cut[j] = true;
    wanted_below = std::min(wanted_below, first);
  };

  for_each_parallel(n, options.connections, [&](std::size_t i) {
    {
      std::lock_guard lock(mutex);
      if (i >= wanted_below) return false;
    }
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) return false;
    const FetchJob job = job_at(i);
    auto got = fetch_file(client, job.url, job.dest, job.check, DownloadOptions{.pause = options.pause, .stop = &cut[i]});
    std::lock_guard lock(mutex);
    if (i >= wanted_below) return false;  // cut short, or done after the stop: nothing more is told
    if (!got && rules.failure_ends) {
      // The files before it go on, as they would have arrived first one by one; the later ones stop.
      failure = std::move(got.error());
      cut_from(i + 1);
      return false;
    }
    ++finished;
    if (got) ++fetched;
    if (rules.on_done && !rules.on_done(i, got, finished)) {
      cut_from(0);
      return false;
    }
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return fetched;
}

}  // namespace minecraft
