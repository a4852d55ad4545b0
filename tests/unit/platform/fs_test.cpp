/*
 * Checks the platform file helpers against a real file system: which relative paths a join
 * accepts, how atomic writes clean up leftovers of killed writers, and how one folder gets one
 * spelling. The writing tests fill a fresh temporary folder, call the helper and compare the
 * complete set of names left, so a forgotten temporary and a wrongly deleted file both fail. A
 * live writer is played by a descriptor holding an flock on its temporary; that lock must be taken
 * before the call under test and kept until the names have been compared.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(CheckedJoin, AcceptsPlainRelativePathsOnly) {
  const fs::path base = "/game";
  EXPECT_EQ(platform::checked_join(base, "mods/a.jar"), fs::path("/game/mods/a.jar"));
  EXPECT_EQ(platform::checked_join(base, "config"), fs::path("/game/config"));
  // Dots are refused only when they make up a whole component; inside a longer name such as `..a`
  // they are ordinary characters.
  EXPECT_EQ(platform::checked_join(base, "..a/b..").value(), fs::path("/game/..a/b.."));
  // The two strings with a NUL need their explicit lengths: `mods/a`, the NUL and `.jar` make 11
  // bytes. Built from a bare literal, the string would end at the NUL and become the acceptable
  // `mods/a`.
  const std::string refused[] = {
      "",         "/etc/passwd", "..",      "a/../b",  "a/..",    ".",     "./a",    "a/./b", "a/.",
      "a//b",     "a/",          "a\\b",    "..\\a",   std::string("mods/a\0.jar", 11),   std::string("\0", 1),
  };
  for (const auto& rel : refused) {
    auto r = platform::checked_join(base, rel);
    ASSERT_FALSE(r) << "accepted \"" << rel << "\" as " << *r;
    EXPECT_TRUE(r.error().starts_with("unsafe path")) << r.error();
  }
}

TEST(AtomicWrite, RemovesStaleTemporariesButNotALiveWritersNorOtherFiles) {
  TempDir dir;
  // Both names end in `.tmp-` and sixteen lower-case hex digits. The second belongs to another
  // target than the one written below, so the sweep must cover the folder and not just leftovers
  // of `state.json`.
  const std::set<std::string> stale = {"state.json.tmp-0123456789abcdef", "options.txt.tmp-fedcba9876543210"};
  const std::set<std::string> kept = {
      "notes.tmp-0123",                   // too short to be ours
      "x.tmp-0123456789ABCDEF",           // upper case: not ours
      ".tmp-0123456789abcdef",            // no name before the mark
      "a.tmp-0123456789abcdef.bak",       // something after the digits
      "live.tmp-1111111111111111",        // a writer still holds it
      "link.tmp-2222222222222222",        // a link, not a file we wrote
      "folder.tmp-3333333333333333",
  };
  for (const auto& n : stale) write_text(dir / n, "tokens of a killed save");
  // These two names must stay free here, because they are created below as a link and a folder.
  for (const auto& n : kept)
    if (n != "link.tmp-2222222222222222" && n != "folder.tmp-3333333333333333") write_text(dir / n, "x");
  write_text(dir / "target", "not to be touched");
  fs::create_symlink(dir / "target", dir / "link.tmp-2222222222222222");
  fs::create_directory(dir / "folder.tmp-3333333333333333");
  // A live writer, as write_file_atomic marks one: its own open file, locked until the rename.
  int live = ::open((dir / "live.tmp-1111111111111111").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // An flock belongs to the open file description, so a second open of the same file conflicts
  // with it even within one process. That lets this test be writer and sweeper at once.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ASSERT_TRUE(platform::write_file_atomic(dir / "state.json", "new", 0600));
  std::set<std::string> want = kept;
  want.insert({"state.json", "target"});
  EXPECT_EQ(names_in(dir.path()), want);
  EXPECT_EQ(read_text(dir / "target"), "not to be touched");

  // Once its writer is gone, the same name is stale too.
  ::close(live);
  platform::remove_stale_temporaries(dir.path());
  // Closing the only descriptor released the lock, and nothing else protected this name.
  want.erase("live.tmp-1111111111111111");
  EXPECT_EQ(names_in(dir.path()), want);
}

TEST(WriteBelow, RemovesStaleTemporariesOfTheFolderItWritesButNotALiveWriters) {
  TempDir dir;
  write_text(dir / "a/b/.write.tmp-0123456789abcdef", "half a killed restore");
  write_text(dir / "a/b/.write.tmp-1111111111111111", "a live restore");
  write_text(dir / "a/.write.tmp-2222222222222222", "a folder this write only passes");
  int live = ::open((dir / "a/b/.write.tmp-1111111111111111").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ASSERT_TRUE(platform::write_below(dir.path(), "a/b/w.json", "{}"));
  EXPECT_EQ(names_in(dir / "a/b"), (std::set<std::string>{".write.tmp-1111111111111111", "w.json"}));
  // The leftover in `a` has a stale name and no lock, yet stays: the sweep covers the folder that
  // receives the file, not its parents.
  EXPECT_EQ(names_in(dir / "a"), (std::set<std::string>{".write.tmp-2222222222222222", "b"}));
  ::close(live);
}

TEST(AtomicWrite, ErrorsLeaveNoTemporaryBehind) {
  TempDir dir;
  fs::create_directory(dir / "taken");
  // Renaming a file over a folder fails after the bytes were written.
  auto r = platform::write_file_atomic(dir / "taken", "x", 0600, platform::Durability::FileAndFolder);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"taken"});
  EXPECT_FALSE(platform::write_file_atomic(dir / "missing" / "f", "x"));
}

TEST(NormalFolder, OneSpellingPerFolder) {
  TempDir dir;
  const fs::path want = platform::normal_folder(dir.path());
  EXPECT_TRUE(want.is_absolute());
  // `want` was computed from the absolute path before this change of folder; the relative
  // spellings below name the same folder only after it. `x` is never created, so `x/..` must work
  // without it.
  testing_support::ScopedCurrentDir cwd(dir.path());
  for (const fs::path& spelling : {dir.path(), dir / "", dir / ".", dir / "./", dir / "x/..", dir / "x/../",
                                   fs::path("."), fs::path("./"), fs::path("x/..")})
    EXPECT_EQ(platform::normal_folder(spelling), want) << spelling;
  EXPECT_EQ(platform::normal_folder("/"), fs::path("/"));
  // An empty path stays empty instead of turning into the current folder.
  EXPECT_EQ(platform::normal_folder(""), fs::path());
}

}  // namespace
