#include "minecraft/files/fetch_batch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/http_fake.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_order.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

TEST(FetchAll, AnswersTheFailureEarliestInTheListEvenWhenALaterOneFailsFirst) {
  HttpFake fake;
  auto client = std::move(*net::HttpClient::create({.parallel_transfers = 3}));
  TempDir dir;
  // Each file is first told to come back later, then refused. The wait marks the file: 5 s for the first in the
  // list, 6 s for the two after it.
  std::vector<minecraft::FetchJob> jobs;
  for (const std::string name : {"a.jar", "b.jar", "c.jar"}) {
    auto busy = status_reply(503);
    busy.headers.emplace_back("Retry-After", jobs.empty() ? "5" : "6");
    fake.script("/" + name, {replies({busy}), replies({status_reply(404)})});
    jobs.push_back({.url = fake.url("/" + name), .dest = dir / name});
  }
  // The three waits meet, so each file has a thread of its own and one of the later two runs on a helper
  // thread. The first file is refused only once such a thread has ended: its file's work is then over, and that
  // work ends only when one of the later files has failed.
  const auto caller = std::this_thread::get_id();
  BoundedLatch all_waiting(3);
  BoundedLatch later_ended(1);
  minecraft::FetchOptions options{.pause = [&](std::chrono::seconds wait) {
                                    EXPECT_TRUE(all_waiting.arrive_and_wait());
                                    if (wait == std::chrono::seconds(5)) {
                                      EXPECT_TRUE(later_ended.wait());
                                    } else if (std::this_thread::get_id() != caller) {
                                      when_this_thread_ends([&] { later_ended.count_down(); });
                                    }
                                  },
                                  .connections = 3};

  auto got = minecraft::fetch_all(client, jobs, options);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "HTTP 404 при загрузке " + jobs[0].url);
  for (const auto& job : jobs) {
    EXPECT_FALSE(fs::exists(job.dest)) << job.url;
    EXPECT_FALSE(fs::exists(minecraft::part_path(job.dest))) << job.url;
  }
}

}  // namespace
