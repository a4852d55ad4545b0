/*
 * Runs the downloader against a local fake HTTP server and checks what it asked for, how long it
 * paused and what it left on disk. A test first sets the replies for a path, then downloads, then
 * compares the logged requests, the pauses, the destination and its ".part" file. The fixture's
 * fetch() records pauses in a list instead of sleeping, so retry timing can be checked without
 * waiting. Tests that need a stop flag, piece reports or a given number of attempts call
 * download_to directly. The Retry-After parser and the file digest are tested on their own, with
 * no server.
 */
#include "minecraft/files/download.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "fakes/http_fake.hpp"
#include "platform/digest.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeHandler;
using testing_support::FakeRequest;
using testing_support::HttpFake;
using testing_support::random_bytes;
using testing_support::ServeFaults;
using testing_support::TempDir;

FakeHandler status(int code) {
  return [code](const FakeRequest&) { return testing_support::status_reply(code, "nope"); };
}

FakeHandler status_retry_after(int code, std::string after) {
  return [code, after](const FakeRequest&) {
    auto r = testing_support::status_reply(code, "busy");
    r.headers.emplace_back("Retry-After", after);
    return r;
  };
}

// A 206 with the file's bytes from 1000 on, under the Content-Range given.
FakeHandler rest_from_1000(const std::string& data, std::string content_range) {
  // The body is the right 4000 bytes whatever the request says, so only the header can be at
  // fault. A client that appended them regardless would still end up with a correct file; the list
  // of requested ranges is what shows that it started over.
  return [data, content_range](const FakeRequest&) {
    auto r = testing_support::status_reply(206, data.substr(1000));
    r.headers.emplace_back("Content-Range", content_range);
    return r;
  };
}

// Gives each test its own server, client, folder and pause list. Expected values can therefore be
// absolute, but a test that downloads in a loop has to clear the pause list or the server log
// itself.
class Download : public ::testing::Test {
 protected:
  Download() : client_(std::move(*net::HttpClient::create())) {}

  std::expected<void, std::string> fetch(const std::string& path, const fs::path& dest,
                                         const minecraft::DownloadCheck& check = {}) {
    // The callback replaces the real sleep, so a scenario with pauses of 1, 2 and 3 seconds
    // finishes at once and leaves {1, 2, 3} in pauses_.
    return minecraft::download_to(client_, fake_.url(path), dest, check,
                                  [this](std::chrono::seconds s) { pauses_.push_back(static_cast<int>(s.count())); });
  }
  // One entry per request to the path, in order, with "-" for a request that had no Range header.
  // Comparing the whole list therefore checks the number of attempts as well as the offset of
  // each.
  std::vector<std::string> ranges(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : fake_.requests_to(path)) out.push_back(r.header("range").value_or("-"));
    return out;
  }

  // Members are destroyed in reverse order, so client_ goes before the server it talks to. Keep
  // fake_ declared first.
  HttpFake fake_;
  net::HttpClient client_;
  TempDir dir_;
  std::vector<int> pauses_;
  const std::string data_ = random_bytes(5000, 7);
  // Same length as data_ but different bytes: a file spliced from the two has the right size, and
  // only a digest can tell it is wrong.
  const std::string other_ = random_bytes(5000, 8);
};

// One row of the table in Scenarios: the server's replies in order, then the expected outcome,
// requests and pauses.
struct Scenario {
  const char* name;
  // Built from the data when the row runs. When there are more requests than steps the last step
  // answers again, which is how a single 503 handler covers four attempts.
  std::function<std::vector<FakeHandler>(const std::string& data)> steps;
  // Compared as a prefix, so a row can leave out the transport library's own wording at the end.
  const char* error;  // nullptr: success; else the expected text with {} for the address
  std::vector<std::string> ranges;
  // Seconds handed to the pause callback. Without a usable Retry-After the pause equals the number
  // of the attempt that just failed, and an immediate restart adds no entry.
  std::vector<int> pauses;
};

// Covers the retry rules: four attempts at most, a resume from the bytes already held, and a fresh
// start when the reply cannot be joined to them.
TEST_F(Download, Scenarios) {
  // The limit counts the bytes of one reply, not the offset in the file. Repeated cuts therefore
  // move the resume point on to 1000, 2000 and 3000.
  const ServeFaults cut{.drop_after = 1000};
  const Scenario scenarios[] = {
      {"plain", [](auto& d) { return std::vector{testing_support::serve(d)}; }, nullptr, {"-"}, {}},
      {"resume after a dropped connection",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut), testing_support::serve(d)}; }, nullptr,
       {"-", "bytes=1000-"}, {1}},
      {"resumes more than once",
       [&](auto& d) {
         return std::vector{testing_support::serve(d, cut), testing_support::serve(d, cut), testing_support::serve(d)};
       },
       nullptr, {"-", "bytes=1000-", "bytes=2000-"}, {1, 2}},
      {"server ignores Range",
       [&](auto& d) {
         // The second reply carries the whole file although a range was asked for. The 1000 bytes
         // already held must be dropped, as appending would give 6000 bytes; no third request is
         // needed.
         return std::vector{testing_support::serve(d, cut), testing_support::serve(d, {.ignore_range = true})};
       },
       nullptr, {"-", "bytes=1000-"}, {1}},
      {"206 starting elsewhere starts over",
       [&](auto& d) {
         // The second reply names a start other than the 1000 asked for, so its bytes are not
         // used. The third request follows without a pause and without a Range, hence a single
         // entry in the pauses.
         return std::vector{testing_support::serve(d, cut), testing_support::serve(d, {.content_range_shift = -500}),
                            testing_support::serve(d)};
       },
       nullptr, {"-", "bytes=1000-", "-"}, {1}},
      // A Content-Range that does not say where its bytes start cannot be appended.
      {"206 whose Content-Range has no \"-\" starts over",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut), rest_from_1000(d, "bytes 1000/5000"),
                                         testing_support::serve(d)}; },
       nullptr, {"-", "bytes=1000-", "-"}, {1}},
      {"206 whose Content-Range has no end starts over",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut), rest_from_1000(d, "bytes 1000"),
                                         testing_support::serve(d)}; },
       nullptr, {"-", "bytes=1000-", "-"}, {1}},
      {"206 in a unit other than bytes starts over",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut), rest_from_1000(d, "items 1000-4999/5000"),
                                         testing_support::serve(d)}; },
       nullptr, {"-", "bytes=1000-", "-"}, {1}},
      {"206 that ends before the file does is resumed",
       [](auto& d) {
         // The first request had no Range, yet the reply is partial. The total of 5000 in
         // Content-Range is what shows that 1000 bytes are not the whole file, so the attempt
         // counts as incomplete and the next one resumes.
         return std::vector<FakeHandler>{[d](const FakeRequest&) {
                                           auto r = testing_support::status_reply(206, d.substr(0, 1000));
                                           r.headers.push_back({"Content-Range", "bytes 0-999/5000"});
                                           return r;
                                         },
                                         testing_support::serve(d)};
       },
       nullptr, {"-", "bytes=1000-"}, {1}},
      {"server that caps every range at 1000 bytes",
       [](auto& d) {
         // This one handler answers every attempt. Each gains 1000 bytes, so four attempts reach
         // 4000 of 5000 and the download fails: progress does not buy extra attempts.
         return std::vector<FakeHandler>{[d](const FakeRequest& req) {
           std::size_t from = 0;
           // Skips the six characters of "bytes="; stoul then stops at the dash, so "bytes=3000-"
           // gives 3000 and the reply is labelled "bytes 3000-3999/5000".
           if (auto range = req.header("range")) from = std::stoul(range->substr(6));
           auto r = testing_support::status_reply(206, d.substr(from, 1000));
           r.headers.push_back({"Content-Range", fmt::format("bytes {}-{}/5000", from, from + 999)});
           return r;
         }};
       },
       "Неполная загрузка {} (4000/5000 байт)", {"-", "bytes=1000-", "bytes=2000-", "bytes=3000-"}, {1, 2, 3}},
      {"no declared length",
       [](auto& d) { return std::vector{testing_support::serve(d, {.no_length = true})}; }, nullptr, {"-"}, {}},
      {"503 then 429 then 408 then success",
       [](auto& d) { return std::vector{status(503), status(429), status(408), testing_support::serve(d)}; }, nullptr,
       {"-", "-", "-", "-"}, {1, 2, 3}},
      {"429 with Retry-After waits what it says",
       [](auto& d) { return std::vector{status_retry_after(429, "7"), testing_support::serve(d)}; }, nullptr,
       {"-", "-"}, {7}},
      {"503 with a long Retry-After waits the bound",
       [](auto& d) { return std::vector{status_retry_after(503, "86400"), status_retry_after(503, "0"),
                                        testing_support::serve(d)}; },
       nullptr, {"-", "-", "-"}, {30, 0}},
      {"Retry-After on another status is not taken",
       [](auto& d) { return std::vector{status_retry_after(500, "9"), status_retry_after(429, "soon"),
                                        testing_support::serve(d)}; },
       nullptr, {"-", "-", "-"}, {1, 2}},
      {"503 every time", [](auto&) { return std::vector{status(503)}; }, "HTTP 503 при загрузке {}",
       {"-", "-", "-", "-"}, {1, 2, 3}},
      {"404 gives up at once", [](auto&) { return std::vector{status(404)}; }, "HTTP 404 при загрузке {}", {"-"}, {}},
      {"416 without Range is final", [](auto&) { return std::vector{status(416)}; }, "HTTP 416 при загрузке {}",
       {"-"}, {}},
      {"416 after a partial attempt restarts at once",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut), status(416), testing_support::serve(d)}; },
       nullptr, {"-", "bytes=1000-", "-"}, {1}},
      {"416 on the fourth attempt",
       [&](auto& d) {
         // Attempt 1 is cut and pauses 1 second. Attempt 2 gets 416 and restarts with no pause,
         // but still uses up an attempt. Attempt 3 is cut and pauses 3, not 2, because the pause
         // follows the attempt number. Attempt 4 gets 416 with no attempt left, so the status
         // becomes the error.
         return std::vector{testing_support::serve(d, cut), status(416), testing_support::serve(d, cut), status(416)};
       },
       "HTTP 416 при загрузке {}", {"-", "bytes=1000-", "-", "bytes=1000-"}, {1, 3}},
      {"cut on every attempt",
       [&](auto& d) { return std::vector{testing_support::serve(d, cut)}; }, "Ошибка чтения {}: ",
       {"-", "bytes=1000-", "bytes=2000-", "bytes=3000-"}, {1, 2, 3}},
      {"redirect to another scheme",
       [](auto&) { return std::vector<FakeHandler>{[](const FakeRequest&) {
         // A refused redirect is handled as a failed transfer, not as a final status, so all four
         // attempts are made.
         return testing_support::redirect_reply("file:///etc/passwd");
       }}; },
       "Ошибка загрузки {}: Redirect refused", {"-", "-", "-", "-"}, {1, 2, 3}},
  };
  int i = 0;
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    // A path of its own for each row keeps ranges() from picking up requests of earlier rows.
    const std::string path = "/files/s" + std::to_string(i++) + ".jar";
    fake_.script(path, s.steps(data_));
    // The fixture lives for the whole table, so pauses of the previous row would otherwise be
    // counted in this one.
    pauses_.clear();
    // Nothing in the test creates "out", so the download has to. The counter has already moved on
    // here: the first row fetches s0.jar into out/1.jar.
    const fs::path dest = dir_ / ("out/" + std::to_string(i) + ".jar");
    auto got = fetch(path, dest);
    EXPECT_EQ(ranges(path), s.ranges);
    EXPECT_EQ(pauses_, s.pauses);
    // Holds for success and failure alike: the temporary file is either renamed into place or
    // removed.
    EXPECT_FALSE(fs::exists(minecraft::part_path(dest)));
    if (s.error == nullptr) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(testing_support::read_text(dest), data_);
    } else {
      ASSERT_FALSE(got.has_value());
      std::string expected = s.error;
      expected.replace(expected.find("{}"), 2, fake_.url(path));
      EXPECT_TRUE(got.error().starts_with(expected)) << got.error();
      EXPECT_FALSE(fs::exists(dest));
    }
  }
}

// A ".part" file from an earlier run has unknown origin, so its length must not be used as a
// resume offset. Resuming here would show up as "bytes=11-" instead of "-".
TEST_F(Download, LeftoverPartIsNeverResumedAndFoldersAreCreated) {
  fake_.serve_bytes("/a.jar", data_);
  const fs::path dest = dir_ / "deep/er/a.jar";
  fs::create_directories(dest.parent_path());
  testing_support::write_text(minecraft::part_path(dest), "stale bytes");
  ASSERT_TRUE(fetch("/a.jar", dest).has_value());
  EXPECT_EQ(ranges("/a.jar"), std::vector<std::string>{"-"});
  EXPECT_EQ(testing_support::read_text(dest), data_);
  // A path that ends in a slash has no file name to extend, so the name "download" is used.
  EXPECT_EQ(minecraft::part_path(dir_ / "x/"), dir_ / "x/download.part");
  // Stored bytes, not a content coding: ranges and lengths must count the bytes as they land in the file.
  EXPECT_FALSE(fake_.requests()[0].header("accept-encoding").has_value());
}

TEST_F(Download, OneConnectionForManyFiles) {
  fake_.serve_bytes("/a.jar", data_);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetch("/a.jar", dir_ / ("a" + std::to_string(i) + ".jar")).has_value());
  auto log = fake_.requests();
  ASSERT_EQ(log.size(), 3u);
  // The port is the client's end of the connection. The first and third requests sharing it means
  // the connection was kept open between files.
  EXPECT_EQ(log[0].remote_port, log[2].remote_port);
}

TEST_F(Download, FailureKeepsTheOldFileAndSuccessReplacesIt) {
  const fs::path dest = dir_ / "a.jar";
  testing_support::write_text(dest, "old");
  // The 404 must end the first fetch. If it were retried, the second step would answer within the
  // same call and the fetch would succeed.
  fake_.script("/a.jar", {status(404), testing_support::serve(data_)});
  EXPECT_FALSE(fetch("/a.jar", dest).has_value());
  EXPECT_EQ(testing_support::read_text(dest), "old");
  ASSERT_TRUE(fetch("/a.jar", dest).has_value());
  EXPECT_EQ(testing_support::read_text(dest), data_);
}

// A whole reply with the wrong size or digest fails at once, with the exact text, and neither the
// destination nor a ".part" file shows any trace of it.
TEST_F(Download, ChecksSizeAndDigestsAndKeepsNothingThatFails) {
  fake_.serve_bytes("/a.jar", data_);
  const fs::path dest = dir_ / "a.jar";
  const std::string url = fake_.url("/a.jar");

  ASSERT_TRUE(fetch("/a.jar", dest, {.size = 5000, .sha1 = platform::sha1_hex(data_)}).has_value());
  ASSERT_TRUE(fetch("/a.jar", dest, {.sha256 = platform::sha256_hex(data_)}).has_value());

  testing_support::write_text(dest, "old");
  const std::string wrong_sha256 = platform::sha256_hex("something else");
  // Two kinds of size error: with 5001 expected the reply ends early and the text gives the real
  // 5000, while with 4000 expected the text says only that there is more than that.
  const std::pair<minecraft::DownloadCheck, std::string> cases[] = {
      {{.sha256 = wrong_sha256},
       "Неверная контрольная сумма " + url + " (SHA-256 " + platform::sha256_hex(data_) + " вместо " + wrong_sha256 + ")"},
      {{.sha1 = std::string(40, '0')},
       "Неверная контрольная сумма " + url + " (SHA-1 " + platform::sha1_hex(data_) + " вместо " + std::string(40, '0') +
           ")"},
      {{.size = 5001}, "Неверный размер " + url + " (5000 байт вместо 5001)"},
      {{.size = 4000}, "Неверный размер " + url + " (больше 4000 байт)"},
  };
  for (const auto& [check, text] : cases) {
    // Starts the request count again, so the check for a single request applies to this case
    // alone.
    fake_.clear_log();
    auto got = fetch("/a.jar", dest, check);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), text);
    EXPECT_EQ(fake_.count("/a.jar"), 1u) << "a mismatch of a whole answer is final";
    EXPECT_EQ(testing_support::read_text(dest), "old");
    EXPECT_FALSE(fs::exists(minecraft::part_path(dest)));
  }
  // Covers every fetch in the test, the two good ones included: none of them was retried.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(Download, MismatchAfterResumeStartsOverOnce) {
  // The file changed on the server between attempts: the spliced bytes fail, the next attempt fetches it whole.
  fake_.script("/a.jar", {testing_support::serve(data_, {.drop_after = 1000}), testing_support::serve(other_)});
  const fs::path dest = dir_ / "a.jar";
  // The spliced file is 1000 bytes of data_ followed by 4000 of other_, so its length is right and
  // its SHA-256 is not. Unlike a mismatch in a whole reply, this one is worth another attempt,
  // because the fault may lie in the joining.
  auto got = fetch("/a.jar", dest, {.sha256 = platform::sha256_hex(other_)});
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(ranges("/a.jar"), (std::vector<std::string>{"-", "bytes=1000-", "-"}));
  // One second after the cut and two after the failed digest: a mismatch after a resume pauses
  // like any failed attempt, unlike a refused range, which restarts at once.
  EXPECT_EQ(pauses_, (std::vector<int>{1, 2}));
  EXPECT_EQ(testing_support::read_text(dest), other_);
}

TEST_F(Download, ResumedBytesAreHashedWithTheRest) {
  fake_.script("/a.jar", {testing_support::serve(data_, {.drop_after = 1234}), testing_support::serve(data_)});
  const fs::path dest = dir_ / "a.jar";
  // The digests must cover the 1234 bytes of the first attempt as well as the 3766 of the second;
  // hashing only the last reply would fail here.
  auto got = fetch("/a.jar", dest, {.size = 5000, .sha1 = platform::sha1_hex(data_), .sha256 = platform::sha256_hex(data_)});
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(ranges("/a.jar"), (std::vector<std::string>{"-", "bytes=1234-"}));
}

// Files of half a MiB and more are hashed on a thread beside the transfer, from what is already in the ".part"
// file: the same checks must hold there, a resumed file included, and on many threads at once.
TEST_F(Download, LargeFilesAreCheckedAsWellAsSmallOnes) {
  const std::string big = random_bytes(3 << 20, 9);
  const std::string changed = random_bytes(3 << 20, 10);
  const minecraft::DownloadCheck all{.size = big.size(), .sha1 = platform::sha1_hex(big),
                                     .sha256 = platform::sha256_hex(big)};
  // 1048583 bytes: well past the half MiB where the hashing thread comes in, and not on a round
  // block boundary.
  const ServeFaults cut{.drop_after = (1 << 20) + 7};
  const std::string wrong = platform::sha256_hex("something else");
  // Like Scenario, but the error is compared in full and each row brings its own check.
  struct Case {
    const char* name;
    std::vector<FakeHandler> steps;
    minecraft::DownloadCheck check;
    std::string error;  // empty: success, with `big` in place; else the text, "{}" standing for the address
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {"whole", {testing_support::serve(big)}, all, "", {"-"}},
      {"resumed after a cut", {testing_support::serve(big, cut), testing_support::serve(big)}, all, "",
       {"-", "bytes=1048583-"}},
      {"wrong SHA-256 is final", {testing_support::serve(big)}, {.sha256 = wrong},
       "Неверная контрольная сумма {} (SHA-256 " + platform::sha256_hex(big) + " вместо " + wrong + ")", {"-"}},
      {"wrong SHA-1 is final", {testing_support::serve(big)}, {.sha1 = std::string(40, '0')},
       "Неверная контрольная сумма {} (SHA-1 " + platform::sha1_hex(big) + " вместо " + std::string(40, '0') + ")",
       {"-"}},
      {"changed between attempts starts over",
       {testing_support::serve(changed, cut), testing_support::serve(big)}, all, "", {"-", "bytes=1048583-", "-"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/big/" + std::to_string(i++) + ".jar";
    fake_.script(path, c.steps);
    const fs::path dest = dir_ / ("big/" + std::to_string(i) + ".jar");
    auto got = fetch(path, dest, c.check);
    EXPECT_EQ(ranges(path), c.ranges);
    EXPECT_FALSE(fs::exists(minecraft::part_path(dest)));
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error();
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB strings on failure.
      EXPECT_TRUE(testing_support::read_text(dest) == big);
    } else {
      std::string expected = c.error;
      expected.replace(expected.find("{}"), 2, fake_.url(path));
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), expected);
      EXPECT_FALSE(fs::exists(dest));
    }
  }

  // Several threads, each with files one after another, the good and the bad mixed.
  fake_.serve_bytes("/big/good.jar", big);
  fake_.serve_bytes("/big/other.jar", changed);
  auto client = std::move(*net::HttpClient::create({.parallel_transfers = 4}));
  // The threads only count results, and the assertions run after the join. A download counts as
  // placed only with the right contents, and as refused only if no file appeared.
  std::atomic<int> placed{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3; ++k) {
        // Threads 0 and 2 get two good files and one bad, threads 1 and 3 one good and two bad:
        // six of each in all.
        const bool good = (t + k) % 2 == 0;
        const fs::path dest = dir_ / fmt::format("many/{}-{}.jar", t, k);
        // The no-op pause is deliberate: the fixture's pauses_ is a plain vector and must not be
        // written from several threads.
        auto got = minecraft::download_to(client, fake_.url(good ? "/big/good.jar" : "/big/other.jar"), dest, all,
                                          [](std::chrono::seconds) {});
        if (got && testing_support::read_text(dest) == big) ++placed;
        if (!got && !fs::exists(dest)) ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(placed.load(), 6);
  EXPECT_EQ(refused.load(), 6);
}

TEST_F(Download, LocalFailures) {
  fake_.serve_bytes("/a.jar", data_);
  // The parent is a file.
  testing_support::write_text(dir_ / "file", "x");
  auto no_dir = fetch("/a.jar", dir_ / "file/sub/a.jar");
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_TRUE(no_dir.error().starts_with("Create dir failed: ")) << no_dir.error();
  // The folder is created before anything is sent, so this failure costs no request.
  EXPECT_EQ(fake_.count("/a.jar"), 0u);

  // The temporary path is a folder: it cannot be opened, and it is left alone.
  const fs::path blocked = dir_ / "blocked.jar";
  fs::create_directories(minecraft::part_path(blocked));
  auto no_part = fetch("/a.jar", blocked);
  ASSERT_FALSE(no_part.has_value());
  EXPECT_EQ(no_part.error(), "Ошибка записи " + minecraft::part_path(blocked).string() + ": Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(minecraft::part_path(blocked)));

  // The destination is a folder with something in it: the rename fails and the finished ".part" stays.
  const fs::path taken = dir_ / "taken.jar";
  // A file cannot be renamed over a folder that is not empty. This is the one failure tested here
  // that leaves a ".part" file: the data is complete and only the last step failed.
  fs::create_directories(taken / "inside");
  auto no_rename = fetch("/a.jar", taken);
  ASSERT_FALSE(no_rename.has_value());
  EXPECT_TRUE(no_rename.error().starts_with("Ошибка сохранения " + taken.string() + ": ")) << no_rename.error();
  EXPECT_EQ(testing_support::read_text(minecraft::part_path(taken)), data_);
  // Local errors are not retried, since another attempt would meet the same obstacle.
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(Download, OnlyHttpAndHttpsAndTransportFailures) {
  auto ftp = minecraft::download_to(client_, "ftp://127.0.0.1/a.jar", dir_ / "a.jar", {},
                                    [this](std::chrono::seconds s) { pauses_.push_back(static_cast<int>(s.count())); });
  ASSERT_FALSE(ftp.has_value());
  EXPECT_TRUE(ftp.error().starts_with("Ошибка загрузки ftp://127.0.0.1/a.jar: ")) << ftp.error();
  // An unsupported scheme in the address itself fails without retries, while the refused redirect
  // in Scenarios uses all four attempts.
  EXPECT_TRUE(pauses_.empty());

  int closed_port = 0;
  {
    // Lives just long enough to be given a port; once it is gone nothing listens there and the
    // connection is refused.
    HttpFake gone;
    closed_port = gone.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port) + "/a.jar";
  auto refused = minecraft::download_to(client_, url, dir_ / "a.jar", {},
                                        [this](std::chrono::seconds s) { pauses_.push_back(static_cast<int>(s.count())); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("Ошибка загрузки " + url + ": ")) << refused.error();
  EXPECT_EQ(pauses_, (std::vector<int>{1, 2, 3}));
}

TEST_F(Download, RealPausesBetweenAttempts) {
  fake_.on("/busy", status(503));
  const auto start = std::chrono::steady_clock::now();
  // Passes no options, so the default pause really sleeps: 1 + 2 + 3 seconds between four
  // attempts, hence the lower bound of 6.
  auto got = minecraft::download_to(client_, fake_.url("/busy"), dir_ / "busy.jar");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(fake_.count("/busy"), 4u);
  EXPECT_GE(waited, std::chrono::seconds(6));
}

TEST(RetryAfter, DelaySecondsAndHttpDates) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const auto date = std::chrono::system_clock::from_time_t(784111777);
  const auto now = date - std::chrono::seconds(10);
  // Zero and nullopt differ: zero means retry without waiting, nullopt means the value is unusable
  // and the caller falls back to its own pause. The first three dates are one moment in the three
  // HTTP date formats, 10 seconds after now. A date 10 seconds before now gives 0, not a negative
  // wait.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"120", 120},
      {" 5 ", 5},
      {"0", 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 10},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 10},
      {"Sun Nov  6 08:49:37 1994", 10},
      {"Sun, 06 Nov 1994 08:49:17 GMT", 0},  // already past
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT tomorrow", std::nullopt},
  };
  for (const auto& [value, seconds] : cases) {
    auto got = minecraft::retry_after_wait(value, now);
    if (!seconds) EXPECT_FALSE(got.has_value()) << value;
    else EXPECT_EQ(got, std::chrono::seconds(*seconds)) << value;
  }
  // Too large for a 64-bit integer, yet still a valid delay: it must come out at or above the
  // limit instead of wrapping or being rejected. An empty optional compares less than any value,
  // so this also checks that there is a result.
  EXPECT_GE(minecraft::retry_after_wait("99999999999999999999999", now), minecraft::kRetryAfterLimit);
}

TEST_F(Download, AStopEndsTheDownloadAndKeepsNothingOfIt) {
  const fs::path dest = dir_ / "a.jar";
  testing_support::write_text(dest, "old");
  std::atomic<bool> stop{false};

  // Stopped during a pause: no further attempt.
  fake_.on("/busy", status(503));
  // The pause callback sets the flag, so the stop arrives exactly between the first attempt and
  // the second.
  auto paused = minecraft::download_to(client_, fake_.url("/busy"), dest, {},
                                       minecraft::DownloadOptions{.pause = [&](std::chrono::seconds) { stop = true; }, .stop = &stop});
  ASSERT_FALSE(paused.has_value());
  EXPECT_EQ(fake_.count("/busy"), 1u);
  EXPECT_EQ(testing_support::read_text(dest), "old");

  // Stopped while the body streams in slowly (half a minute in all): the transfer is cut, its ".part" removed.
  stop = false;
  fake_.serve_bytes("/slow", random_bytes(8 << 20, 3), {.chunk_delay = std::chrono::milliseconds(200)});
  // Waits until the ".part" file holds some bytes, so the stop lands in the middle of the body and
  // not before the transfer. The existence check comes first because file_size throws for a file
  // that is not there.
  std::jthread stopper([&] {
    while (!fs::exists(minecraft::part_path(dest)) || fs::file_size(minecraft::part_path(dest)) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
  });
  auto cut = minecraft::download_to(client_, fake_.url("/slow"), dest, {}, minecraft::DownloadOptions{.stop = &stop});
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "Загрузка " + fake_.url("/slow") + " прервана");
  EXPECT_FALSE(fs::exists(minecraft::part_path(dest)));
  EXPECT_EQ(testing_support::read_text(dest), "old");
  // A stop is final: the cut transfer is not taken for a dropped connection and resumed.
  EXPECT_EQ(fake_.count("/slow"), 1u);
}

TEST(Sha256File, StreamsTheSameDigestAsTheWholeContents) {
  TempDir dir;
  // An empty file, a single byte, and a little over 1 MiB, so that reading in blocks has to deal
  // with an uneven last one.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 20) + 17}}) {
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    testing_support::write_text(dir / "f", bytes);
    EXPECT_EQ(minecraft::sha256_file(dir / "f"), platform::sha256_hex(bytes)) << size;
  }
  // A path that cannot be read as a file gives no value, which keeps it apart from the valid
  // digest of an empty file.
  EXPECT_FALSE(minecraft::sha256_file(dir / "missing").has_value());
  EXPECT_FALSE(minecraft::sha256_file(dir.path()).has_value());
}

}  // namespace

// Covers the options that Scenarios leaves at their defaults. max_size is an upper bound, unlike
// size, which must match exactly.
TEST_F(Download, SizeLimitPiecesAndOneAttempt) {
  // The limit refuses by the announced length before any byte is kept, and by the bytes when nothing is announced.
  fake_.serve_bytes("/big.bin", data_);
  fake_.serve_bytes("/unannounced.bin", data_, {.no_length = true});
  const fs::path dest = dir_ / "big.bin";
  for (const char* path : {"/big.bin", "/unannounced.bin"}) {
    std::uint64_t seen = 0;
    auto got = minecraft::download_to(client_, fake_.url(path), dest, {.max_size = 4999},
                                      {.attempts = 1, .on_piece = [&](std::uint64_t n, auto) { seen += n; }});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), fmt::format("Файл {} больше допустимых 4999 байт", fake_.url(path)));
    // The file is one byte over the limit, so the pieces reported must stop short of the full
    // 5000.
    EXPECT_LT(seen, 5000u);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(minecraft::part_path(dest)));
  }

  // Every piece is reported with the length its answer announced; the pieces add up to the file.
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> pieces;
  // The limit is inclusive: a file of exactly 5000 bytes passes.
  ASSERT_TRUE(minecraft::download_to(client_, fake_.url("/big.bin"), dest, {.max_size = 5000},
                                     {.on_piece = [&](std::uint64_t n, auto total) { pieces.emplace_back(n, total); }}));
  std::uint64_t sum = 0;
  for (auto [n, total] : pieces) {
    sum += n;
    EXPECT_EQ(total, 5000u);
  }
  EXPECT_EQ(sum, 5000u);

  // One attempt: a cut body is not retried and leaves nothing; the caller words a failed status.
  fake_.serve_bytes("/cut.bin", data_, {.drop_after = 100});
  fake_.on("/busy", status(503));
  auto cut = minecraft::download_to(client_, fake_.url("/cut.bin"), dir_ / "cut.bin", {}, {.attempts = 1});
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(fake_.count("/cut.bin"), 1u);
  EXPECT_FALSE(fs::exists(minecraft::part_path(dir_ / "cut.bin")));
  // status_text replaces the built-in wording for a failed status, so the error is exactly what
  // the callback returns.
  auto busy = minecraft::download_to(client_, fake_.url("/busy"), dir_ / "busy.bin", {},
                                     {.attempts = 1, .status_text = [](int s) { return fmt::format("status {}", s); }});
  EXPECT_EQ(busy.error(), "status 503");
  EXPECT_EQ(fake_.count("/busy"), 1u);
}
