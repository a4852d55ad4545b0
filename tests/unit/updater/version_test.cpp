// The pure parts of the update check and download: versions, publication dates, progress arithmetic.
#include <gtest/gtest.h>

#include <limits>

#include "updater/progress.hpp"
#include "updater/pub_date.hpp"
#include "updater/semver.hpp"

using updater::compare;
using updater::parse_semver;

namespace {

// Shortens the tests that need a parsed version. Bad text is recorded as a failure and gives a
// default SemVer, so the calling expression can still be evaluated.
updater::SemVer v(const char* text) {
  auto r = parse_semver(text);
  EXPECT_TRUE(r) << text;
  return r.value_or(updater::SemVer{});
}

}  // namespace

// Accepted text must print back unchanged, pre-release and build parts included. Refused text must
// be quoted whole in the error.
TEST(SemVer, ReadsAndPrintsTheStandardForm) {
  for (const char* text : {"1.0.16", "0.0.0", "10.20.30", "1.0.17-rc.1", "1.0.0-alpha-1.x.7", "1.0.0+build.5",
                           "1.2.3-beta+exp.sha.5114f85"}) {
    auto r = parse_semver(text);
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(updater::to_string(*r), text);
  }
  auto r = v("1.0.16");
  EXPECT_EQ(r.major, 1u);
  EXPECT_EQ(r.minor, 0u);
  EXPECT_EQ(r.patch, 16u);
  EXPECT_TRUE(r.pre.empty());

  // Covers missing and extra parts, leading zeros, empty identifiers, stray characters and spaces
  // at either end. The last one has twenty digits and is larger than a 64-bit number can hold.
  for (const char* bad : {"", "1", "1.0", "1.0.16.1", "v1.0.16", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01",
                          "1.0.0-a..b", "1.0.0+", "1.0.0+a_b", " 1.0.0", "1.0.0 ", "1.0.x",
                          "99999999999999999999.0.0"}) {
    auto bad_r = parse_semver(bad);
    ASSERT_FALSE(bad_r) << bad;
    EXPECT_EQ(bad_r.error(), std::string("invalid semantic version `") + bad + "`");
  }
}

// Only neighbours are compared, so the list must stay sorted from oldest to newest. beta.2 before
// beta.11 and 1.0.9 before 1.0.10 fail if numbers are compared as text.
TEST(SemVer, PrecedenceAsSemverOrdersIt) {
  // Each is older than the next (semver.org's own list, then numbers that compare wrongly as text).
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",            "1.0.9",       "1.0.10",
                           "1.0.16",       "1.0.17-rc.1", "1.0.17",           "1.1.0",       "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_TRUE(updater::newer_than(v(ordered[i + 1]), v(ordered[i]))) << ordered[i + 1] << " > " << ordered[i];
    // The reverse comparison catches a newer_than that says yes to everything.
    EXPECT_FALSE(updater::newer_than(v(ordered[i]), v(ordered[i + 1]))) << ordered[i] << " < " << ordered[i + 1];
  }
  EXPECT_EQ(compare(v("1.0.16+a"), v("1.0.16+b")), std::strong_ordering::equal) << "build metadata does not count";
  // An equal version is not newer, so the same release is no update.
  EXPECT_FALSE(updater::newer_than(v("1.0.16"), v("1.0.16")));
}

TEST(PubDate, PrintedPieceByPiece) {
  // The local time and offset are kept, not converted: 18:05:07.25+03:00 stays at 18 hours. A
  // missing fraction prints as .0 and trailing zeros go, so .100 becomes .1. Lowercase t and z and
  // a space as separator are accepted too.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-01T09:30:00Z", "2025-03-01 9:30:00.0 +00:00:00"},
      {"2025-03-01T18:05:07.25+03:00", "2025-03-01 18:05:07.25 +03:00:00"},
      {"2025-03-01T00:05:00-05:30", "2025-03-01 0:05:00.0 -05:30:00"},
      {"2025-12-31t23:59:59.123456789z", "2025-12-31 23:59:59.123456789 +00:00:00"},
      {"2024-02-29 12:00:00.000000001+00:00", "2024-02-29 12:00:00.000000001 +00:00:00"},
      {"0099-01-01T01:02:03.100Z", "0099-01-01 1:02:03.1 +00:00:00"},
  };
  for (const auto& [text, printed] : cases) {
    auto d = updater::parse_rfc3339(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(updater::format_pub_date(*d), printed) << text;
  }
  // Includes values just past a limit: 29 February in a year without one, hour 24, minute 60, ten
  // fraction digits where nine are accepted, and an offset of 24 hours. The offset is required and
  // needs its colon.
  for (const char* bad : {"2025-03-01", "2025-03-01T09:30:00", "2025-02-29T00:00:00Z", "2025-13-01T00:00:00Z",
                          "2025-03-01T24:00:00Z", "2025-03-01T09:60:00Z", "2025-03-01T09:30:00.Z",
                          "2025-03-01T09:30:00.1234567891Z", "2025-03-01T09:30:00+24:00", "2025-03-01T09:30:00+0300",
                          "2025-03-01T09:30:00Z ", "25-03-01T09:30:00Z"}) {
    EXPECT_FALSE(updater::parse_rfc3339(bad)) << bad;
  }
}

TEST(UpdateProgress, SaturatingArithmeticAndItsEvent) {
  struct Case {
    std::optional<std::uint64_t> total;
    std::vector<std::uint64_t> pieces;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> seen;  // (downloaded, percent) after each piece
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Percentages round down: 2 of 3 gives 200 / 3 = 66. An unknown or zero total gives 0. With
  // total kMax, the product stops at kMax and the result is 1; the next piece would wrap the count
  // to 4 but leaves it at kMax. For kMax / 100 of kMax / 50 the product still fits, giving 50.
  const Case cases[] = {
      {1000, {400, 400, 200}, {{400, 40}, {800, 80}, {1000, 100}}},
      {3, {1, 1, 1}, {{1, 33}, {2, 66}, {3, 100}}},
      {100, {60, 60, 60}, {{60, 60}, {120, 100}, {180, 100}}},  // more than announced stays at 100
      {std::nullopt, {10, 20}, {{10, 0}, {30, 0}}},
      {0, {10}, {{10, 0}}},
      // Near 2^64 the count and the product saturate instead of wrapping.
      {kMax, {kMax - 5, 10}, {{kMax - 5, 1}, {kMax, 1}}},
      {kMax / 50, {kMax / 100}, {{kMax / 100, 50}}},
  };
  for (const auto& c : cases) {
    // A new counter for each case, because add() takes the size of one piece and keeps the running
    // sum itself.
    updater::ProgressCounter counter;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      auto e = counter.add(c.pieces[i], c.total);
      EXPECT_EQ(e.downloaded, c.seen[i].first);
      EXPECT_EQ(e.percent, c.seen[i].second) << "piece " << i << " of total " << c.total.value_or(0);
      EXPECT_EQ(e.total, c.total);
    }
  }
  // Compares the exact text, so key order and spacing count. An unknown total is written as null
  // and its key is kept.
  EXPECT_EQ(updater::progress_json({400, 1000, 40}), R"({"downloaded":400,"total":1000,"percent":40})");
  EXPECT_EQ(updater::progress_json({10, std::nullopt, 0}), R"({"downloaded":10,"total":null,"percent":0})");
}
