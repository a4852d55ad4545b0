/*
 * Follows a cloud backup record on its way to files in a game folder. plan_cloud_restore() takes
 * the JSON record, drops entries whose key is off the allow list or whose content is not strict
 * base64, and yields a plan of decoded bytes. run_cloud_restore() writes such a plan below a
 * folder and counts what it wrote, and restore_answer() turns the counts into the JSON reply. The
 * run tests fill their plans by hand, so they check the writing apart from the planning, and they
 * compare whole folder listings to catch stray files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "online/cloud_restore.hpp"
#include "platform/digest.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

TEST(CloudRestorePath, TheAllowList) {
  struct Case {
    // A std::string rather than a char pointer, because one key holds a NUL byte and would
    // otherwise end there.
    std::string key;
    bool safe;
  };
  // The two option files match by exact name and case; under journeymap/data/mp a key needs at
  // least one folder before the file, and only the .json ending may vary in case. The length limit
  // counts the bytes of the whole key: the prefix has 23 and ".json" 5, so 240 - 28 = 212 letters
  // give exactly 240, and one more is refused.
  const Case cases[] = {
      {"options.txt", true},
      {"optionsof.txt", true},
      {"journeymap/data/mp/srv/home.json", true},
      {"journeymap/data/mp/srv/waypoints/HOME.JSON", true},
      {"journeymap/data/mp/Мой сервер/waypoints/дом.json", true},
      {"Options.txt", false},
      {"OPTIONS.TXT", false},
      {"options.txt/", false},
      {"/options.txt", false},
      {"../options.txt", false},
      {"", false},
      {"journeymap/data/mp/home.json", false},       // one level below mp
      {"journeymap/data/sp/srv/home.json", false},
      {"Journeymap/data/mp/srv/home.json", false},
      {"journeymap/data/mp/srv/home.txt", false},
      {"journeymap/data/mp/srv/data.json.bak", false},
      {"journeymap/data/mp/srv./home.json", false},  // Windows drops the dot: another folder
      {"journeymap/data/mp/srv /home.json", false},
      {"journeymap/data/mp/./srv/home.json", false},
      {"journeymap/data/mp/srv/../../../../x.json", false},
      {"journeymap/data/mp//home.json", false},
      {"journeymap/data/mp/srv//home.json", false},
      {"journeymap\\data\\mp\\srv\\home.json", false},
      {"journeymap/data/mp/srv\\home.json", false},
      {"journeymap/data/mp/srv/a:b.json", false},
      {"journeymap/data/mp/srv/a*b.json", false},
      {"journeymap/data/mp/srv/a?b.json", false},
      {"journeymap/data/mp/srv/a\"b.json", false},
      {"journeymap/data/mp/srv/a<b>.json", false},
      {"journeymap/data/mp/srv/a|b.json", false},
      {"journeymap/data/mp/srv/a\0b.json"s, false},
      {"journeymap/data/mp/srv/a\nb.json", false},
      {"journeymap/data/mp/srv/a\x7f.json", false},
      {"journeymap/data/mp/srv/a\xc2\x85.json", false},  // U+0085
      {"journeymap/data/mp/srv/a\xc2\xa0.json", true},   // U+00A0 is no control character
      {"journeymap/data/mp/srv/" + std::string(240 - 28, 'w') + ".json", true},   // 240 bytes
      {"journeymap/data/mp/srv/" + std::string(241 - 28, 'w') + ".json", false},  // 241 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(online::is_safe_cloud_restore_path(c.key), c.safe);
  }
}

std::string b64(std::string_view s) { return platform::base64_encode(s); }

TEST(CloudRestorePlan, RefusesRecordsWithoutABackupOrFiles) {
  struct Case {
    const char* record;
    const char* error;
  };
  // Only the JSON boolean true counts as an existing backup, so "true", 1, a missing field and an
  // array answer that no backup was made. That check comes first: the opening row has a usable
  // file and still gets this text. The second text is for a "files" value that is missing or not
  // an object.
  const Case cases[] = {
      {R"({"exists":false,"files":{"options.txt":"eA=="}})", "Облачный бэкап ещё не создавался"},
      {R"({"exists":"true","files":{}})", "Облачный бэкап ещё не создавался"},
      {R"({"exists":1,"files":{}})", "Облачный бэкап ещё не создавался"},
      {R"({"files":{}})", "Облачный бэкап ещё не создавался"},
      {R"([{"exists":true}])", "Облачный бэкап ещё не создавался"},
      {R"({"exists":true})", "Бэкап не содержит файлов"},
      {R"({"exists":true,"files":["options.txt"]})", "Бэкап не содержит файлов"},
      {R"({"exists":true,"files":null})", "Бэкап не содержит файлов"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto plan = online::plan_cloud_restore(json::Value::parse(c.record));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error(), c.error);
  }
}

TEST(CloudRestorePlan, TakesOnlyAllowedKeysWithStrictBase64InKeyOrder) {
  // Ten entries, of which four survive. The others fail on the path (too shallow, wrong ending,
  // leading ..) or on the content: a number, "eA" without its padding, and "eA= =" with a space
  // inside. A bad entry is dropped by itself and does not fail the plan.
  json::Value record = {
      {"exists", true},
      {"updatedAt", {{"at", 5}}},
      {"files",
       {{"optionsof.txt", b64("of")},
        {"options.txt", b64("opts")},
        {"journeymap/data/mp/srv/waypoints/w.JSON", b64("{}")},
        {"journeymap/data/mp/a.json", b64("x")},
        {"journeymap/data/mp/srv/w.txt", b64("x")},
        {"../options.txt", b64("x")},
        {"journeymap/data/mp/srv/number.json", 5},
        {"journeymap/data/mp/srv/unpadded.json", "eA"},
        {"journeymap/data/mp/srv/spaced.json", "eA= ="},
        {"journeymap/data/mp/srv/empty.json", ""}}},
  };
  auto plan = online::plan_cloud_restore(record);
  ASSERT_TRUE(plan) << plan.error();
  std::vector<std::string> keys;
  for (const auto& f : plan->files) keys.push_back(f.key);
  // Sorted by bytes, not in the order written above: '.' (2e) comes before 'o' (6f), so
  // options.txt precedes optionsof.txt. The empty string is valid base64 and stays in the plan.
  EXPECT_EQ(keys, (std::vector<std::string>{"journeymap/data/mp/srv/empty.json",
                                            "journeymap/data/mp/srv/waypoints/w.JSON", "options.txt", "optionsof.txt"}));
  EXPECT_EQ(plan->files[2].bytes, "opts");
  EXPECT_EQ(plan->updated_at, (json::Value{{"at", 5}}));

  // An empty object is a valid backup with nothing to restore, unlike a missing "files". Without
  // updatedAt the time is null, and the answer still carries the key.
  auto bare = online::plan_cloud_restore(json::Value{{"exists", true}, {"files", json::Value::object()}});
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->files.empty());
  EXPECT_TRUE(bare->updated_at.is_null());
  EXPECT_EQ(json::dump_compact(online::restore_answer({}, bare->updated_at)),
            R"({"restoredFiles":0,"updatedAt":null,"waypointCount":0})");
}

// Every file below `root`, relative, links listed as links.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  // The iterator does not descend into folder links by default, so a link appears as one entry and
  // its target's contents stay out. The root has to exist, or the constructor throws.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // lexically_relative() works on the text of the path alone; fs::relative() would resolve links
    // and name their target instead.
    out.insert(it->path().lexically_relative(root).string() + (it->is_symlink() ? " -> link" : ""));
  }
  return out;
}

TEST(CloudRestoreRun, CreatesTheFoldersOfAnEmptyGameFolderAndCounts) {
  TempDir dir;
  online::RestorePlan plan;
  // Only the first key lies in a waypoints folder, hence a waypoint count of 1 against 3 files.
  // The NUL byte and the empty file check that lengths come from the string and not from a
  // terminator.
  plan.files = {{"journeymap/data/mp/srv/waypoints/home.json", R"({"x":1})"},
                {"options.txt", "fov:0.5\n\0bin"s},
                {"optionsof.txt", ""}};
  auto outcome = online::run_cloud_restore(dir / "game", plan);
  EXPECT_EQ(outcome.restored_files, 3u);
  EXPECT_EQ(outcome.waypoint_count, 1u);
  EXPECT_EQ(read_text(dir / "game/journeymap/data/mp/srv/waypoints/home.json"), R"({"x":1})");
  EXPECT_EQ(read_text(dir / "game/options.txt"), "fov:0.5\n\0bin"s);
  EXPECT_EQ(tree(dir / "game"),
            (std::set<std::string>{"journeymap", "journeymap/data", "journeymap/data/mp", "journeymap/data/mp/srv",
                                   "journeymap/data/mp/srv/waypoints", "journeymap/data/mp/srv/waypoints/home.json",
                                   "options.txt", "optionsof.txt"}));

  // An existing file is replaced whole; what the backup does not hold stays.
  write_text(dir / "game/options.txt", std::string(1000, 'o'));
  write_text(dir / "game/servers.dat", "keep");
  plan.files = {{"options.txt", "short"}};
  EXPECT_EQ(online::run_cloud_restore(dir / "game", plan).restored_files, 1u);
  // The old content is 1000 bytes and the new one 5, so a write without truncation would leave a
  // tail of 'o' here.
  EXPECT_EQ(read_text(dir / "game/options.txt"), "short");
  EXPECT_EQ(read_text(dir / "game/servers.dat"), "keep");
}

TEST(CloudRestoreRun, LinksPlantedInTheGameFolderCarryNoWriteOutsideIt) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  write_text(dir / "outside/secret.txt", "untouched");
  fs::create_directories(dir / "game/journeymap/data/mp/srv");
  // A folder link on the way, a link at a file's own name, and a link to a folder one level up.
  fs::create_directory_symlink(dir / "outside", dir / "game/journeymap/data/mp/srv/waypoints");
  fs::create_symlink(dir / "outside/secret.txt", dir / "game/options.txt");
  fs::create_directory_symlink(dir / "outside", dir / "game/journeymap/data/mp/evil");

  online::RestorePlan plan;
  // Followed through the links, these would create outside/w/x.json and outside/secret.json and
  // overwrite outside/secret.txt with "3".
  plan.files = {{"journeymap/data/mp/evil/w/x.json", "1"},
                {"journeymap/data/mp/srv/waypoints/secret.json", "2"},
                {"options.txt", "3"}};
  auto outcome = online::run_cloud_restore(dir / "game", plan);
  EXPECT_EQ(outcome.restored_files, 1u);  // options.txt: the link itself is replaced by the file
  EXPECT_EQ(outcome.waypoint_count, 0u);
  EXPECT_EQ(tree(dir / "outside"), std::set<std::string>{"secret.txt"});
  EXPECT_EQ(read_text(dir / "outside/secret.txt"), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir / "game/options.txt"));
  EXPECT_EQ(read_text(dir / "game/options.txt"), "3");
  // Nothing is left behind: no temporary file, no folder through a link.
  EXPECT_EQ(tree(dir / "game"),
            (std::set<std::string>{"journeymap", "journeymap/data", "journeymap/data/mp",
                                   "journeymap/data/mp/evil -> link", "journeymap/data/mp/srv",
                                   "journeymap/data/mp/srv/waypoints -> link", "options.txt"}));
}

TEST(CloudRestoreRun, AFileThatCannotBeWrittenIsSkippedAndTheRestGoOn) {
  TempDir dir;
  fs::create_directories(dir / "game/journeymap/data/mp/srv/w.json");  // a folder where a file should go
  write_text(dir / "game/journeymap/data/mp/plain", "a file where a folder should go");
  online::RestorePlan plan;
  // The first key needs a folder where a plain file stands, the second a file where a folder
  // stands. Both come before options.txt, so its restore shows that a failure does not stop the
  // loop.
  plan.files = {{"journeymap/data/mp/plain/a/x.json", "1"},
                {"journeymap/data/mp/srv/w.json", "2"},
                {"options.txt", "3"}};
  auto outcome = online::run_cloud_restore(dir / "game", plan);
  EXPECT_EQ(outcome.restored_files, 1u);
  EXPECT_EQ(outcome.waypoint_count, 0u);
  EXPECT_EQ(read_text(dir / "game/journeymap/data/mp/plain"), "a file where a folder should go");
  // The listing is exact, so a partial file left by the failed write would show.
  EXPECT_EQ(tree(dir / "game/journeymap/data/mp"), (std::set<std::string>{"plain", "srv", "srv/w.json"}));
}

}  // namespace
