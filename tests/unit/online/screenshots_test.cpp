// The game's screenshots folder: the listing and the reading of one picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "online/screenshots.hpp"
#include "online_env.hpp"
#include "platform/digest.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using online_test::Env;

// Sets a path's modification time (the link itself, not its target, when `own` is set).
void set_time(const fs::path& p, std::int64_t seconds, long nanos = 0, bool own = false) {
  // Both slots, access time and modification time, get the same value. An ASSERT in a helper
  // leaves only the helper, so after a failure the calling test is marked failed but still runs
  // on.
  struct timespec times[2] = {{static_cast<time_t>(seconds), nanos}, {static_cast<time_t>(seconds), nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, own ? AT_SYMLINK_NOFOLLOW : 0), 0) << p;
}

// An environment whose screenshots folder already exists. Members are set up in the order they are
// declared, so `env` has to stay above `dir`, whose initializer asks it for the game folder.
struct Folder {
  Env env;
  fs::path dir = env.h.game() / "screenshots";
  Folder() { fs::create_directories(dir); }
  fs::path put(const std::string& name, std::string_view bytes, std::int64_t seconds) {
    // The bytes go in before the time is set, because writing would move the modification time to
    // now.
    testing_support::write_text(dir / name, bytes);
    set_time(dir / name, seconds);
    return dir / name;
  }
  // A failed listing is recorded and replaced by an empty value, so the error is never
  // dereferenced and the caller's own checks still run.
  json::Value list() {
    auto r = commands::list_local_screenshots(env.ctx);
    EXPECT_TRUE(r) << r.error();
    return r ? json::Value::parse(*r) : json::Value();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& item : list()) out.push_back(item["filename"]);
    return out;
  }
};

TEST(LocalScreenshots, OnlyPicturesAreListedUnderTheirOwnNames) {
  Folder f;
  const std::int64_t t = 1'700'000'000;
  // The accepted names get rising times, so the newest-first answer is exactly the reverse: .png
  // at t+4, b.jpg, a.JPEG, then SHOT.PNG at t+1.
  f.put("SHOT.PNG", "p", t + 1);
  f.put("a.JPEG", "j", t + 2);
  f.put("b.jpg", "j", t + 3);
  f.put(".png", "p", t + 4);
  // These are newer than the pictures, so one let in by mistake would show at the front. The last
  // name has a picture's ending, but the bytes ff and fe never occur in UTF-8.
  for (const char* other : {"a.jpeg.txt", "a.gif", "c.webp", "notes.txt", "\xff\xfe.png"}) f.put(other, "x", t + 5);
  // A folder, a pipe and a link to nothing, all with a picture's ending: the ending alone is not
  // enough to be listed.
  fs::create_directories(f.dir / "d.png");
  ASSERT_EQ(::mkfifo((f.dir / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink(f.dir / "gone.jpg", f.dir / "broken.png");
  auto names = f.names();
  EXPECT_EQ(names, (std::vector<std::string>{".png", "b.jpg", "a.JPEG", "SHOT.PNG"}));

  // Keys in their declared order, no white space.
  auto r = commands::list_local_screenshots(f.env.ctx);
  // One byte was written, and t + 1 seconds times 1000 gives 1700000001000.
  EXPECT_NE(r->find(R"({"filename":"SHOT.PNG","sizeBytes":1,"modifiedAtMs":1700000001000})"), std::string::npos) << *r;
}

TEST(LocalScreenshots, TheNewest24FirstAndEqualTimesInListingOrder) {
  Folder f;
  // Steps of ten seconds put shot-15 at ...150 and shot-16 at ...160, so the ties at ...155 fall
  // between them. That makes 33 files, nine more than the listing gives back.
  for (int i = 0; i < 30; ++i) f.put(fmt::format("shot-{:02}.png", i), "p", 1'600'000'000 + i * 10);
  for (const char* tie : {"tie-a.png", "tie-b.png", "tie-c.png"}) f.put(tie, "p", 1'600'000'155);
  // Sub-second times count, in whole milliseconds.
  set_time(f.dir / "shot-29.png", 1'600'000'290, 987'654'321);

  // A folder gives its entries in no promised order, so the expected order of the ties is read
  // from this very folder instead of being assumed to be alphabetical.
  std::vector<std::string> listing_order;  // as the folder gives its entries
  for (const auto& e : fs::directory_iterator(f.dir)) {
    std::string n = e.path().filename().string();
    if (n.starts_with("tie-")) listing_order.push_back(n);
  }
  auto list = f.list();
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list[0]["filename"], "shot-29.png");
  // 987'654'321 ns is cut down to 987 ms; rounding would give 988.
  EXPECT_EQ(list[0]["modifiedAtMs"], 1'600'000'290'987);
  // shot-29 .. shot-16 (14), then the three ties at ...155, then shot-15 .. shot-09.
  std::vector<std::string> got;
  for (const auto& item : list) got.push_back(item["filename"]);
  // The 14 newer shots fill places 0 to 13, so the ties hold 14 to 16 and seven older shots
  // complete the 24.
  EXPECT_EQ(std::vector<std::string>(got.begin() + 14, got.begin() + 17), listing_order);
  EXPECT_EQ(got.back(), "shot-09.png");
}

TEST(LocalScreenshots, ALinkCountsWithItsTargetsSizeAndTimeAndOldTimesAreZero) {
  Folder f;
  testing_support::TempDir elsewhere;
  testing_support::write_text(elsewhere / "picture.png", std::string(5000, 'p'));
  set_time(elsewhere / "picture.png", 1'650'000'000);
  fs::create_symlink(elsewhere / "picture.png", f.dir / "linked.png");
  // Both the target's time and the link's own sort between the two other files, so the position
  // proves nothing. The exact time and size checked below show which of the two was read.
  set_time(f.dir / "linked.png", 1'000'000'000, 0, true);  // the link's own time differs
  // One day before 1970: the negative time is reported as 0, and the file still sorts last.
  f.put("ancient.png", "p", -86'400);
  f.put("new.png", "p", 1'700'000'000);

  auto list = f.list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]["filename"], "linked.png");
  EXPECT_EQ(list[1]["sizeBytes"], 5000);
  EXPECT_EQ(list[1]["modifiedAtMs"], 1'650'000'000'000);
  EXPECT_EQ(list[2]["filename"], "ancient.png");
  EXPECT_EQ(list[2]["modifiedAtMs"], 0);
}

TEST(LocalScreenshots, AMissingFolderIsEmptyAndAFileInItsPlaceAnError) {
  // A bare environment instead of Folder, whose constructor would create the directory this test
  // needs to be missing.
  Env env;
  auto none = commands::list_local_screenshots(env.ctx);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "[]");
  EXPECT_FALSE(fs::exists(env.h.game() / "screenshots"));  // the listing creates nothing

  testing_support::write_text(env.h.game() / "screenshots", "not a folder");
  auto r = commands::list_local_screenshots(env.ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось прочитать папку скриншотов: Not a directory")) << r.error();
}

TEST(ReadLocalScreenshot, ADataUrlOfTheWholeFileTypedByItsName) {
  Folder f;
  // The length is given because the bytes contain a NUL, at which a plain literal would be cut
  // short.
  const std::string png("\x89PNG\r\n\x1a\n\0\xff", 10);
  f.put("Shot.PNG", png, 1);
  // Reading takes names that the listing leaves out, and an ending other than png, here webp, is
  // typed as jpeg.
  f.put("c.webp", "RIFF", 1);
  f.put("e.png", "", 1);
  testing_support::TempDir elsewhere;
  testing_support::write_text(elsewhere / "p.jpg", "jpeg");
  fs::create_symlink(elsewhere / "p.jpg", f.dir / "linked.jpg");

  struct Case {
    const char* name;
    std::string data_url;
  };
  const Case cases[] = {
      {"Shot.PNG", "data:image/png;base64," + platform::base64_encode(png)},
      {"c.webp", "data:image/jpeg;base64,UklGRg=="},
      {"e.png", "data:image/png;base64,"},
      {"linked.jpg", "data:image/jpeg;base64,anBlZw=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = commands::read_local_screenshot(f.env.ctx, c.name);
    ASSERT_TRUE(r) << r.error();
    // The answer is a JSON string, quotes included, so it is parsed before it is compared with the
    // bare URL.
    EXPECT_EQ(json::Value::parse(*r), c.data_url);
  }
}

TEST(ReadLocalScreenshot, NamesLeavingTheFolderAreRefusedBeforeAnythingIsTouched) {
  Env env;
  env.h.poison();  // a name check that reached the state would answer the lock's text instead
  // Two dots are refused even inside a name, as in shot..png, and a backslash counts like a slash.
  // The length 6 keeps the NUL and what follows it in the last name.
  const std::string names[] = {"../options.txt", "sub/x.png", "x\\y.png", "shot..png", "..", std::string("a\0.png", 6)};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto r = commands::read_local_screenshot(env.ctx, name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Некорректное имя файла");
  }
}

TEST(ReadLocalScreenshot, OnlyARegularFileBelowTheCapIsRead) {
  Folder f;
  ASSERT_EQ(::mkfifo((f.dir / "pipe.png").c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  // The link leads to a device that never ends, so reading up to the end of the file would not
  // finish.
  fs::create_symlink("/dev/zero", f.dir / "zero.png");
  {
    int fd = ::open((f.dir / "huge.png").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte over the cap, which is the smallest size that must be refused.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(online::kMaxScreenshotBytes) + 1), 0);  // sparse: no disk used
    ::close(fd);
  }
  struct Case {
    const char* name;
    const char* error;
  };
  // The empty name passes the name check and fails only later, because it stands for the folder
  // itself. The texts are compared whole, so the cap of 33554432 bytes (32 * 1024 * 1024) is
  // pinned here too.
  const Case cases[] = {
      {"pipe.png", "Не удалось прочитать скриншот: not a regular file"},
      {"zero.png", "Не удалось прочитать скриншот: not a regular file"},
      {"", "Не удалось прочитать скриншот: not a regular file"},  // the folder itself
      {"huge.png", "Не удалось прочитать скриншот: the file is larger than 33554432 bytes"},
      {"missing.png", "Не удалось прочитать скриншот: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = commands::read_local_screenshot(f.env.ctx, c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
