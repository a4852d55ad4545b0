/*
 * Checks, on in-memory input, which asset hashes are accepted, which objects of a parsed index
 * still have to be fetched and in what order, and which percentages the progress formulas give.
 */
#include <gtest/gtest.h>

#include "minecraft/files/assets.hpp"
#include "minecraft/launch/progress.hpp"

using namespace minecraft;

// The hash becomes part of a file path, so anything else is refused. The path-like text is exactly
// 40 characters long, which a length check alone would let through.
TEST(AssetHash, OnlyFortyLowerHexDigits) {
  EXPECT_TRUE(is_asset_hash("0123456789abcdef0123456789abcdef01234567"));
  for (auto bad : {"", "ab", "0123456789ABCDEF0123456789abcdef01234567", "../../../../etc/passwd-0123456789abcdef0",
                   "0123456789abcdef0123456789abcdef0123456", "0123456789abcdef0123456789abcdef012345678"})
    EXPECT_FALSE(is_asset_hash(bad)) << bad;
}

TEST(WantedAssets, ByteOrderOfNamesEachHashOnceBadHashesSkipped) {
  std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
  auto index = *json::parse_document(R"({"objects":{
     "minecraft/sounds/z.ogg":{"hash":")" + a + R"(","size":3},
     "minecraft/lang/ru_RU.lang":{"hash":")" + b + R"("},
     "Minecraft/upper":{"hash":")" + c + R"("},
     "dup":{"hash":")" + b + R"("},
     "bad":{"hash":"../../x"},
     "num":{"hash":5}}})");
  // The callback says which objects are already there: "Minecraft/upper" sorts first, since
  // capitals precede small letters, but is left out by it.
  auto wanted = wanted_assets(index, [&](const AssetObject& o) { return o.hash == c; });
  ASSERT_TRUE(wanted);
  ASSERT_EQ(wanted->size(), 2u);
  EXPECT_EQ((*wanted)[0].hash, b);  // "dup" < "minecraft/..." in byte order, same hash counted once
  EXPECT_EQ((*wanted)[1].hash, a);
  EXPECT_EQ((*wanted)[1].size, 3u);
  EXPECT_EQ(asset_object_path("/o", (*wanted)[1]), std::filesystem::path("/o/aa/" + a));
}

TEST(WantedAssets, UnusableIndexGivesNone) {
  for (auto text : {R"({"objects":[]})", R"({})", R"([1])", R"({"objects":"x"})"})
    EXPECT_FALSE(wanted_assets(*json::parse_document(text), {})) << text;
}

TEST(ProgressPercents, AssetAndModpackFormulas) {
  // 60 missing objects: reports for the 1st, 26th and 51st.
  EXPECT_EQ(asset_percent(0, 60), 60);
  EXPECT_EQ(asset_percent(25, 60), 66);
  EXPECT_EQ(asset_percent(50, 60), 72);
  // No objects at all gives the starting value of 60, not a division by zero.
  EXPECT_EQ(asset_percent(0, 0), 60);
  // 4 selected files, the 2nd and 4th fetched.
  EXPECT_EQ(modpack_percent(2, 4), 87);
  EXPECT_EQ(modpack_percent(4, 4), 96);
  EXPECT_EQ(progress_event_json({"Проверка Java 8...", 5}), R"({"phase":"Проверка Java 8...","percent":5})");
}
