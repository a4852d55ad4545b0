/*
 * Checks how a version record becomes a list of downloads and then a class path. Maven coordinates
 * turn into relative paths, rules and natives are resolved for a system passed in as an argument,
 * and wrongly typed members count as absent. Because the target system is a parameter, both the
 * macOS and the Linux answers are tested on whatever machine runs the tests. Order matters in the
 * last two tests, since Java takes a class from the first class path entry that has it.
 */
#include <gtest/gtest.h>

#include "minecraft/files/libraries.hpp"

using namespace minecraft;
using platform::TargetOs;

namespace {
// The result is dereferenced unchecked, so pass only well-formed JSON.
json::Doc parse(std::string_view text) { return *json::parse_document(text); }
}  // namespace

// Dots in the group become folders, followed by artifact and version folders and a file name made
// of the rest. "a.b:c:1:x:ignored" gives a/b, c, 1 and c-1-x.jar: the fourth part is appended to
// the name and a fifth is dropped. Fewer than three parts give no path.
TEST(MavenPath, CoordinatesToPaths) {
  struct Case {
    std::string_view coords;
    std::optional<std::string> path;
  } cases[] = {
      {"net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:universal",
       "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10-universal.jar"},
      {"lzma:lzma:0.0.1", "lzma/lzma/0.0.1/lzma-0.0.1.jar"},
      {"a.b:c:1:x:ignored", "a/b/c/1/c-1-x.jar"},
      {"a.b:c", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(maven_coords_to_path(c.coords), c.path) << c.coords;
}

// Absent rules allow the library, yet an empty list denies it. Otherwise the last rule that
// matches the system decides: for "allow" followed by "disallow osx", macOS matches both and is
// refused, while Linux matches only the first. A missing or non-string action counts as allow, and
// the version pattern does not change the answer.
TEST(RuleAllowsOs, TableForBothSystems) {
  struct Case {
    std::optional<std::string_view> rules;
    bool mac, linux;
  } cases[] = {
      {std::nullopt, true, true},
      {"[]", false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", false, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true, false},
      {R"([{"action":"allow","os":{"name":"osx"}}])", true, false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", false, true},
      {R"([{"action":"allow","os":{"name":"windows"}}])", false, false},
      {R"([{"os":{"name":"osx"}}])", true, false},
      {R"([{"action":5}])", true, true},
      {R"([{"action":"allow","os":{"name":"osx","version":"^10\\.5"}}])", true, false},
  };
  for (const auto& c : cases) {
    json::Doc doc = c.rules ? parse(*c.rules) : json::Doc();
    // A null pointer stands for "no rules member", which must stay distinct from an empty list.
    const json::Doc* p = c.rules ? &doc : nullptr;
    EXPECT_EQ(rule_allows_os(p, TargetOs::MacOs), c.mac) << c.rules.value_or("none");
    EXPECT_EQ(rule_allows_os(p, TargetOs::Linux), c.linux) << c.rules.value_or("none");
  }
}

TEST(PlanLibraries, NativesArchGuavaAndRulesPerSystem) {
  // The record mixes entries that are kept with ones that yield nothing on either system: guava
  // 15.0 (natives included), commons-lang3, an entry without downloads and one with empty rules.
  // The twitch entry is refused on Linux only.
  auto record = parse(R"({"libraries":[
    {"name":"com.mojang:netty:1.6","downloads":{"artifact":{"path":"com/mojang/netty/1.6/netty-1.6.jar","url":"u/netty","sha1":"abc","size":10}}},
    {"name":"guava","downloads":{"artifact":{"path":"com/google/guava/guava/15.0/guava-15.0.jar","url":"u/g"}},
     "natives":{"linux":"natives-linux","osx":"natives-osx"},
     "downloads":{"artifact":{"path":"com/google/guava/guava/15.0/guava-15.0.jar","url":"u/g"},
                  "classifiers":{"natives-linux":{"path":"g-l.jar","url":"u/gl"}}}},
    {"name":"org.lwjgl.lwjgl:lwjgl-platform:2.9.1","natives":{"linux":"natives-linux","osx":"natives-osx"},
     "downloads":{"classifiers":{"natives-linux":{"path":"l/p-linux.jar","url":"u/pl"},"natives-osx":{"path":"l/p-osx.jar","url":"u/po","sha1":"ff"}}}},
    {"name":"com.example:archlib:1.0","natives":{"linux":"natives-linux-${arch}","osx":"natives-osx-${arch}"},
     "downloads":{"classifiers":{"natives-linux-64":{"path":"a/l64.jar","url":"u/al"},"natives-osx-64":{"path":"a/o64.jar","url":"u/ao"}}}},
    {"name":"tv.twitch:twitch-platform:5.16","rules":[{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}],
     "downloads":{"artifact":{"path":"tv/twitch.jar","url":"u/t"}}},
    {"name":"com.example:nodownloads:1.0"},
    {"name":"excluded","rules":[],"downloads":{"artifact":{"path":"x.jar","url":"u/x"}}},
    {"name":"commons","downloads":{"artifact":{"path":"org/apache/commons/commons-lang3/3.1/c.jar","url":"u/c"}}}
  ]})");
  auto mac = plan_libraries(record, TargetOs::MacOs);
  ASSERT_EQ(mac.artifacts.size(), 2u);
  EXPECT_EQ(mac.artifacts[0].path, "com/mojang/netty/1.6/netty-1.6.jar");
  EXPECT_EQ(mac.artifacts[0].sha1, "abc");
  EXPECT_EQ(mac.artifacts[0].size, 10u);
  EXPECT_EQ(mac.artifacts[1].path, "tv/twitch.jar");
  ASSERT_EQ(mac.natives.size(), 2u);
  EXPECT_EQ(mac.natives[0].path, "l/p-osx.jar");
  EXPECT_EQ(mac.natives[0].sha1, "ff");
  // "natives-osx-${arch}" was looked up as "natives-osx-64", so the placeholder is filled in
  // before the classifier is searched.
  EXPECT_EQ(mac.natives[1].path, "a/o64.jar");

  auto linux = plan_libraries(record, TargetOs::Linux);
  ASSERT_EQ(linux.artifacts.size(), 1u);
  EXPECT_EQ(linux.artifacts[0].path, "com/mojang/netty/1.6/netty-1.6.jar");
  ASSERT_EQ(linux.natives.size(), 2u);
  EXPECT_EQ(linux.natives[0].url, "u/pl");
  EXPECT_EQ(linux.natives[1].path, "a/l64.jar");
}

// A url that is a number makes the whole download absent, and a numeric index id falls back to
// "1.7.10". The second record is the one that shows the fallback, as the first carries the same id
// itself.
TEST(VersionRecord, ClientAndAssetIndexMembersOnlyWithTheirTypes) {
  auto record = parse(R"({"downloads":{"client":{"url":"https://x/client.jar","sha1":"aa","size":5}},
                          "assetIndex":{"id":"1.7.10","url":"https://x/i.json","sha1":"bb"}})");
  EXPECT_EQ(client_download(record)->url, "https://x/client.jar");
  EXPECT_EQ(client_download(record)->sha1, "aa");
  EXPECT_EQ(asset_index_ref(record).id, "1.7.10");
  EXPECT_EQ(asset_index_ref(record).download->url, "https://x/i.json");

  auto bare = parse(R"({"downloads":{"client":{"url":7}},"assetIndex":{"id":3}})");
  EXPECT_FALSE(client_download(bare));
  EXPECT_EQ(asset_index_ref(bare).id, "1.7.10");
  EXPECT_FALSE(asset_index_ref(bare).download);
}

// A plain segment is usable as one folder or file name: not empty, not a dot name and without
// separators. The backslash is refused too, although it is no separator on macOS or Linux.
TEST(VersionRecord, PlainSegments) {
  for (auto ok : {"1.7.10", "legacy", "1.7.10-Forge"}) EXPECT_TRUE(is_plain_segment(ok)) << ok;
  for (auto bad : {"", ".", "..", "../x", "a/b", "/abs", "a\\b"}) EXPECT_FALSE(is_plain_segment(bad)) << bad;
}

TEST(ClassPath, NoRepeatsSplashFirstAndColonJoined) {
  ClassPath cp;
  cp.add("/g/libraries/a.jar");
  cp.add("/g/libraries/org/lwjgl/lwjgl-2.9.1.jar");
  cp.add("/g/libraries/a.jar");
  cp.add("/g/versions/1.7.10/1.7.10.jar");
  cp.put_first("/g/tools/varnholt-splash.jar");
  // put_first has shifted the entries by one, so index 2 is the lwjgl jar: splash 0, a.jar 1,
  // lwjgl 2, game 3. Replacing it in place keeps its position in the class path.
  cp.entries_mut()[2] = "/g/tools/lwjgl-2.9.1-macos.jar";
  EXPECT_EQ(cp.argument(),
            "/g/tools/varnholt-splash.jar:/g/libraries/a.jar:/g/tools/lwjgl-2.9.1-macos.jar:/g/versions/1.7.10/1.7.10.jar");
}

// Spot checks tie positions to coordinates and repositories, so inserting or moving a row fails
// here even if the total stays 18.
TEST(ForgeTable, EighteenRowsInClassPathOrder) {
  auto rows = forge_libraries();
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[0].coords, "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:universal");
  EXPECT_EQ(rows[5].coords, "com.google.guava:guava:17.0");
  EXPECT_EQ(rows[5].repository, Repository::MavenCentral);
  EXPECT_EQ(rows[17].repository, Repository::ForgeMaven);
}
