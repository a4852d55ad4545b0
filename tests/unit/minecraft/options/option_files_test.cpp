/*
 * Exercises the merging of key-value pairs into option files, the switching off of update checks
 * in mod configs, and the per-folder lock around such edits. The tests work on real files in
 * temporary folders and compare whole file contents, so a changed line order or a stray line feed
 * fails too. Inode numbers tell a replaced file from an untouched one. The lock tests first show
 * that different spellings of a folder give one key, then that threads using such spellings do not
 * lose each other's changes.
 */
#include "minecraft/options/option_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "state/settings.hpp"
#include "support/temp_dir.hpp"

namespace mc = minecraft;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

// Neither "a" nor "a/b" exists beforehand; the merge has to create both levels before it can
// write.
TEST(MergeKvFile, CreatesMissingFileAndFolders) {
  TempDir t;
  auto p = t / "a/b/options.txt";
  ASSERT_TRUE(mc::merge_kv_file(p, ':', {{"renderDistance", "10"}}));
  EXPECT_EQ(read_text(p), "renderDistance:10\n");
}

TEST(MergeKvFile, LineRules) {
  struct Case {
    std::string name;
    std::string before;
    char sep;
    mc::KvPairs pairs;
    std::string after;
  };
  // A line whose trimmed key equals a pair's key is rewritten in place as key, separator, value,
  // without the old spaces. Pairs that matched no line go to the end. Line endings are normalised
  // for the whole file, so "a:1" loses its carriage return although only b changes. An empty file
  // without pairs becomes a single line feed, yet an empty file with pairs gets no blank line in
  // front.
  const std::vector<Case> cases = {
      {"spaces around key and separator", "  gamma  :  0.1\n", ':', {{"gamma", "0.5"}}, "gamma:0.5\n"},
      {"other case is another key", "Gamma:1\n", ':', {{"gamma", "0.5"}}, "Gamma:1\ngamma:0.5\n"},
      {"value holding the separator", "lastServer:host:25565\nx:1\n", ':', {{"x", "2"}},
       "lastServer:host:25565\nx:2\n"},
      {"keyed by the first separator", "lastServer:old:1\n", ':', {{"lastServer", "h:2"}}, "lastServer:h:2\n"},
      {"every duplicate replaced, none appended", "a:1\nb:2\na:3\n", ':', {{"a", "9"}}, "a:9\nb:2\na:9\n"},
      {"final line feed added", "a:1", ':', {{"b", "2"}}, "a:1\nb:2\n"},
      {"empty last line kept", "a:1\n\n", ':', {{"a", "2"}}, "a:2\n\n"},
      {"carriage returns dropped", "a:1\r\nb:2\r\n", ':', {{"b", "3"}}, "a:1\nb:3\n"},
      {"equals separator", "shaderPack  =  old.zip\n", '=', {{"shaderPack", "new.zip"}}, "shaderPack=new.zip\n"},
      {"lines without separator keep place", "# comment\n\nx:1\n", ':', {{"x", "2"}, {"y", "3"}},
       "# comment\n\nx:2\ny:3\n"},
      {"appended in pair order", "", ':', {{"z", "1"}, {"a", "2"}}, "z:1\na:2\n"},
      {"no lines, no pairs", "", ':', {}, "\n"},
      {"unicode space trimmed", "\xC2\xA0key\xE3\x80\x80:1\n", ':', {{"key", "2"}}, "key:2\n"},
      {"invalid bytes elsewhere kept", "bad\xFF:1\nk:1\n", ':', {{"k", "2"}}, "bad\xFF:1\nk:2\n"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so that no options.txt from the case before is merged into.
    TempDir t;
    auto p = t / "options.txt";
    write_text(p, c.before);
    auto r = mc::merge_kv_file(p, c.sep, c.pairs);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    EXPECT_EQ(read_text(p), c.after) << c.name;
  }
}

TEST(MergeKvFile, ReplacesThroughRenameAndKeepsMode) {
  TempDir t;
  auto p = t / "options.txt";
  write_text(p, "a:1\n");
  ::chmod(p.c_str(), 0600);
  // The inode identifies the file itself, not its name. A new file renamed over the old one has
  // another inode, and readers see either the old content or the new, never half of it.
  struct stat before {};
  ::stat(p.c_str(), &before);
  ASSERT_TRUE(mc::merge_kv_file(p, ':', {{"a", "2"}}));
  struct stat after {};
  ::stat(p.c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino) << "rewritten in place";
  // The mask drops the file type bits and leaves the permissions. A newly created file does not
  // inherit the old mode, so 0600 must be carried over, or private options could become readable
  // to others.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // Nothing but the file itself is left in the folder.
  int entries = 0;
  // A temporary file left beside the target would raise the count to 2.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(t.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// Renaming over the link's own path would put a plain file in its place and leave the shared one
// unchanged. The write therefore has to land on the link's target.
TEST(MergeKvFile, LinkedFileStaysALink) {
  TempDir t;
  write_text(t / "shared/options.txt", "a:1\n");
  std::filesystem::create_symlink(t / "shared/options.txt", t / "options.txt");
  ASSERT_TRUE(mc::merge_kv_file(t / "options.txt", ':', {{"a", "2"}}));
  EXPECT_TRUE(std::filesystem::is_symlink(t / "options.txt"));
  EXPECT_EQ(read_text(t / "shared/options.txt"), "a:2\n");
}

TEST(MergeKvFile, Errors) {
  TempDir t;
  // A plain file stands where the parent folder is needed, so the folder cannot be created.
  write_text(t / "file", "x");
  auto r = mc::merge_kv_file(t / "file/options.txt", ':', {{"a", "1"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to create dir: ")) << r.error();

  // A file that exists but cannot be read is reported, not replaced by the pairs alone.
  std::filesystem::create_directories(t / "options.txt");
  r = mc::merge_kv_file(t / "options.txt", ':', {{"a", "1"}});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to read ")) << r.error();
  EXPECT_TRUE(std::filesystem::is_directory(t / "options.txt"));
}

TEST(DisableModUpdateChecks, EditsEachConfigFile) {
  TempDir t;
  auto cfg = t / "config";
  write_text(cfg / "buildcraft/main.cfg", "B:updateCheck=true\n");
  write_text(cfg / "Botania.cfg", "B:versionChecking.enabled=true\n");
  // Two matching lines with another between them: both must change and the middle one must stay.
  // Here true is the value that turns the check off, unlike in the other files.
  write_text(cfg / "forge.cfg", "B:disableVersionCheck=false\nx\nB:disableVersionCheck=false\n");
  // Already switched off, like the journeymap 6.0 file below; these two serve to show that no
  // needless write happens.
  write_text(cfg / "CodeChickenCore.cfg", "checkUpdates=false\n");
  write_text(cfg / "NEI/client.cfg", "checkUpdates=true\n");
  // One key has a space after the colon and the other has none. Both must be recognised and keep
  // their spacing, while "other" stays true.
  write_text(t / "journeymap/config/5.1/journeymap.core.config",
             "{\"announceMod\": true, \"checkUpdates\":true, \"other\": true}");
  write_text(t / "journeymap/config/6.0/journeymap.core.config", "{\"announceMod\": false}");
  // A file among the version folders, which the walk through them has to pass over.
  write_text(t / "journeymap/config/plain-file", "x");

  struct stat untouched_before {};
  ::stat((cfg / "CodeChickenCore.cfg").c_str(), &untouched_before);
  struct stat jm_before {};
  ::stat((t / "journeymap/config/6.0/journeymap.core.config").c_str(), &jm_before);

  mc::disable_mod_update_checks(t.path());

  EXPECT_EQ(read_text(cfg / "buildcraft/main.cfg"), "B:updateCheck=false\n");
  EXPECT_EQ(read_text(cfg / "Botania.cfg"), "B:versionChecking.enabled=false\n");
  EXPECT_EQ(read_text(cfg / "forge.cfg"), "B:disableVersionCheck=true\nx\nB:disableVersionCheck=true\n");
  EXPECT_EQ(read_text(cfg / "NEI/client.cfg"), "checkUpdates=false\n");
  EXPECT_EQ(read_text(t / "journeymap/config/5.1/journeymap.core.config"),
            "{\"announceMod\": false, \"checkUpdates\":false, \"other\": true}");

  // Files that already hold the replacement are not rewritten.
  struct stat untouched_after {};
  ::stat((cfg / "CodeChickenCore.cfg").c_str(), &untouched_after);
  // An equal inode means that no new file was renamed over this one.
  EXPECT_EQ(untouched_before.st_ino, untouched_after.st_ino);
  struct stat jm_after {};
  ::stat((t / "journeymap/config/6.0/journeymap.core.config").c_str(), &jm_after);
  EXPECT_EQ(jm_before.st_ino, jm_after.st_ino);
}

// Neither call may create anything: the folder stays empty, so "does-not-exist" was not made
// either.
TEST(DisableModUpdateChecks, MissingFoldersDoNothing) {
  TempDir t;
  mc::disable_mod_update_checks(t.path());
  mc::disable_mod_update_checks(t / "does-not-exist");
  EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

// The launch works in the settings' folder in its normal form; a preset or a pack locks the folder as the
// settings spell it. Both must come to one key.
TEST(OptionFilesLock, OneKeyForTheLaunchAndThePresetsHoweverTheFolderIsSpelled) {
  TempDir t;
  state::LauncherSettings s;
  s.game_dir = (t / "game").string();
  // Taken from the absolute path before the current directory changes, as the reference for the
  // spellings below.
  const auto launch_key = mc::option_files_key(*state::game_folder(s));
  // The spellings "game" and "./game/" are relative and reach the same folder only while the
  // temporary folder is the current directory.
  testing_support::ScopedCurrentDir cwd(t.path());
  // The test creates neither "game" nor "game/mods", so the key must not depend on the folders
  // being there.
  for (std::string spelling : {(t / "game").string(), (t / "game/").string(), (t / "game/.").string(),
                               (t / "./game//").string(), (t / "game/mods/..").string(), std::string("game"),
                               std::string("./game/")}) {
    EXPECT_EQ(mc::option_files_key(spelling), launch_key) << spelling;
    s.game_dir = spelling;
    EXPECT_EQ(mc::option_files_key(*state::game_folder(s)), launch_key) << spelling;
  }
  // A name that merely begins with the other folder's name needs a key of its own.
  EXPECT_NE(mc::option_files_key(t / "game2"), launch_key);
}

TEST(OptionFilesLock, SerialisesWritersOfOneFolderOnly) {
  TempDir t;
  auto p = t / "options.txt";
  // Many read-change-write cycles from several threads: under the lock no increment is lost.
  // Each thread spells the folder its own way, as the settings, the launch and a preset may.
  constexpr int kThreads = 4, kRounds = 25;
  const std::filesystem::path spellings[kThreads] = {t.path(), t.path() / "." / "", t / "x/..", t / ""};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The rest can go by reference, since the threads are joined before those variables end.
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        // The guard lives until the end of the round, so it covers the read as well as the write.
        // If it covered only the merge, two threads could read the same n and one increment would
        // be lost.
        auto guard = mc::lock_option_files(spellings[i]);
        int n = 0;
        // Skips the two characters "n:", and stoi stops at the line feed, so "n:41\n" gives 41 and
        // the merge writes 42. In the very first round the file is missing and counting starts at
        // 0.
        if (std::filesystem::exists(p)) n = std::stoi(read_text(p).substr(2));
        ASSERT_TRUE(mc::merge_kv_file(p, ':', {{"n", std::to_string(n + 1)}}));
      }
    });
  }
  for (auto& th : threads) th.join();
  // With 4 threads of 25 rounds the file must end as "n:100"; a lower number means a lost update.
  EXPECT_EQ(read_text(p), "n:" + std::to_string(kThreads * kRounds) + "\n");

  // Another folder's lock is independent: taking it while this one is held does not block.
  auto held = mc::lock_option_files(t.path());
  std::atomic<bool> other_taken = false;
  std::thread other([&] {
    auto g = mc::lock_option_files(t.path() / "other");
    other_taken = true;
  });
  // The lock on the first folder is still held here. If the two folders shared one lock, this join
  // would hang instead of reporting a failed check.
  other.join();
  EXPECT_TRUE(other_taken);
}
