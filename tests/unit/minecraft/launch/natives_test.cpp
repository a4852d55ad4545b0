/*
 * Unpacks small jars built on the spot and checks what lands in the natives folder. Entries are
 * written by file name alone, META-INF is skipped, and whatever already has the name is left as it
 * is.
 */
#include <gtest/gtest.h>

#include "fakes/game_fixture.hpp"
#include "minecraft/launch/version.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

TEST(ExtractNatives, FlatNeverOverwritesNeverFollowsLinks) {
  TempDir t;
  write_text(t / "n.jar", make_zip({{"META-INF/", ""}, {"META-INF/MANIFEST.MF", "m"}, {"liba.so", "a"}, {"sub/", ""},
                                    {"sub/dir/libb.so", "b"}, {"libc.so", "c"}}));
  fs::create_directories(t / "natives");
  write_text(t / "natives/liba.so", "player's");
  // The link points at a file that does not exist. Opening libc.so for writing would follow it and
  // create elsewhere.so outside the folder, so the absence of that target is the proof.
  fs::create_symlink(t / "elsewhere.so", t / "natives/libc.so");
  ASSERT_TRUE(minecraft::extract_natives(t / "n.jar", t / "natives"));
  EXPECT_EQ(read_text(t / "natives/liba.so"), "player's");
  EXPECT_EQ(read_text(t / "natives/libb.so"), "b");
  EXPECT_FALSE(fs::exists(t / "elsewhere.so"));
  EXPECT_FALSE(fs::exists(t / "natives/MANIFEST.MF"));
  EXPECT_FALSE(fs::exists(t / "natives/sub"));
}

TEST(ExtractNatives, Errors) {
  TempDir t;
  auto missing = minecraft::extract_natives(t / "none.jar", t.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Read native jar failed: ")) << missing.error();
  write_text(t / "bad.jar", "not a zip");
  auto bad = minecraft::extract_natives(t / "bad.jar", t.path());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Open native jar failed: ")) << bad.error();
}
