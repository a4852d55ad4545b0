/*
 * Covers the pieces around a running game: splitting its output into lines, masking secrets,
 * locking a game folder, and the embedded tool files. The splitter keeps state between chunks and
 * needs a final finish(), and a folder guard holds its folder for as long as the object lives.
 */
#include <gtest/gtest.h>

#include "minecraft/launch/game_process.hpp"
#include "minecraft/launch/guard.hpp"
#include "minecraft/launch/tools.hpp"

#include <zip.h>

#include "support/temp_dir.hpp"

using namespace minecraft;

TEST(LineSplitter, LineEndsCarriageReturnsBadBytesAndAnOpenLastLine) {
  std::vector<std::string> lines;
  LineSplitter s([&](std::string l) { lines.push_back(std::move(l)); });
  s.feed("one\r\ntw");
  // Each undecodable byte becomes its own U+FFFD, so two bad bytes give two marks.
  s.feed("o\n\nbad \xff\xfe here\nПри");
  // Exactly one carriage return is dropped before a newline, so "\r\r\n" leaves one in the line.
  // "tail" has no newline and comes out only through finish().
  s.feed("вет\r\r\ntail");
  s.finish();
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "bad \xEF\xBF\xBD\xEF\xBF\xBD here", "Привет\r", "tail"}));
}

TEST(MaskSecret, EveryOccurrenceAndNothingForAnEmptySecret) {
  EXPECT_EQ(mask_secret("(Session ID is token:abc123:uuid) abc123", "abc123"), "(Session ID is token:***:uuid) ***");
  EXPECT_EQ(mask_secret("abcabc", "abc"), "******");
  EXPECT_EQ(mask_secret("keep", ""), "keep");
}

TEST(FolderGuard, OneAtATimePerFolderWhateverTheSpelling) {
  testing_support::TempDir t;
  auto first = FolderGuard::try_acquire(t.path());
  ASSERT_TRUE(first);
  // The added "." and empty part spell the same folder differently, and the lock must still see it
  // as taken.
  EXPECT_FALSE(FolderGuard::try_acquire(t.path() / "." / ""));
  // A folder that does not exist yet can be locked as well. This guard is a temporary and is
  // released at the end of the statement.
  EXPECT_TRUE(FolderGuard::try_acquire(t.path() / "other"));
  first.reset();
  EXPECT_TRUE(FolderGuard::try_acquire(t.path()));
}

TEST(SplashJar, SameBytesEveryTimeAndAZipWithTheLogo) {
  const std::string& jar = embedded_splash_jar();
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer: it belongs to the embedded string, which must
  // outlive the archive.
  zip_source_t* src = zip_source_buffer_create(jar.data(), jar.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(zip_get_num_entries(z, 0), 2);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, "assets/minecraft/textures/gui/title/mojang.png", 0, &st), 0);
  zip_file_t* f = zip_fopen(z, "assets/minecraft/textures/gui/title/mojang.png", 0);
  std::string png(st.size, '\0');
  EXPECT_EQ(zip_fread(f, png.data(), png.size()), static_cast<zip_int64_t>(st.size));
  zip_fclose(f);
  zip_close(z);
  // The explicit length 8 compares the complete PNG signature, whose bytes include a line end and
  // a control character.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(embedded_dock_icon().substr(0, 4), "icns");
}

TEST(ToolFiles, SplashRewrittenWhenChangedDockIconOnlyOnMacOs) {
  testing_support::TempDir g;
  ensure_splash_jar(g.path());
  EXPECT_EQ(testing_support::read_text(splash_jar_path(g.path())), embedded_splash_jar());
  // The replacement also differs in size here, and the jar must come back byte for byte.
  testing_support::write_text(splash_jar_path(g.path()), "tampered");
  ensure_splash_jar(g.path());
  EXPECT_EQ(testing_support::read_text(splash_jar_path(g.path())), embedded_splash_jar());

  ensure_dock_icon(g.path(), platform::TargetOs::Linux);
  EXPECT_FALSE(std::filesystem::exists(g / "tools/game-dock-icon.icns"));
  ensure_dock_icon(g.path(), platform::TargetOs::MacOs);
  EXPECT_EQ(testing_support::read_text(g / "tools/game-dock-icon.icns"), embedded_dock_icon());
  // Only the size is compared: same size, other bytes, left alone.
  std::string same_size(embedded_dock_icon().size(), 'x');
  testing_support::write_text(g / "tools/game-dock-icon.icns", same_size);
  ensure_dock_icon(g.path(), platform::TargetOs::MacOs);
  EXPECT_EQ(testing_support::read_text(g / "tools/game-dock-icon.icns"), same_size);
}
