/*
 * Checks a cloud backup step by step: gathering a profile's files, planning which of them to take,
 * and reading those into a map of keys and base64 text. The planning tests use invented entries
 * and need no files, while the later ones build a real game folder in a temporary directory
 * through Game. The plan relies on the sizes noted while gathering, so the reading step must cope
 * with files that changed in between. The last test passes the result on to the restore code, to
 * show that both sides accept the same files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "online/cloud_backup.hpp"
#include "online/cloud_restore.hpp"
#include "platform/digest.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using online::ProfileFile;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// The path need not exist, because planning goes by key and size and doesn't open the file.
ProfileFile file(std::string key, std::uintmax_t size) { return {key, fs::path("/nowhere") / key, size}; }
std::string waypoint(int i) { return fmt::format("journeymap/data/mp/srv/waypoints/w{:03}.json", i); }

// Keeps the order of the plan, so the tests can check which files come first as well as which are
// taken.
std::vector<std::string> keys(const online::BackupPlan& plan) {
  std::vector<std::string> out;
  for (const auto& f : plan.take) out.push_back(f.key);
  return out;
}

TEST(CloudBackupPlan, StopsAt240EntriesWithTheOptionFilesFirst) {
  online::ProfileView view;
  view.option_files = {file("options.txt", 10), file("optionsof.txt", 10)};
  // With the two option files this makes 302 candidates for 240 places.
  for (int i = 0; i < 300; ++i) view.journeymap_files.push_back(file(waypoint(i), 10));
  auto plan = online::plan_cloud_backup(view);
  auto got = keys(plan);
  ASSERT_EQ(got.size(), 240u);
  EXPECT_EQ(got[0], "options.txt");
  EXPECT_EQ(got[1], "optionsof.txt");
  EXPECT_EQ(got[2], waypoint(0));
  // The option files fill places 0 and 1, so place 239 holds waypoint 239 - 2 = 237. The total is
  // 240 entries of 10 bytes, 2,400.
  EXPECT_EQ(got[239], waypoint(237));
  EXPECT_EQ(plan.total_bytes, 2400u);
}

TEST(CloudBackupPlan, TheByteBudgetSkipsWhatDoesNotFitAndTakesSmallerFilesAfterIt) {
  online::ProfileView view;
  view.option_files = {file("options.txt", 100'000)};
  // After the 100,000 bytes of options the first file would bring the total to 500,000, over the
  // budget of 491,520. It is passed over, and the planning goes on with the next one.
  view.journeymap_files = {file(waypoint(1), 400'000), file(waypoint(2), 50'000), file(waypoint(3), 341'520),
                           file(waypoint(4), 1)};
  auto plan = online::plan_cloud_backup(view);
  // 100,000 + 50,000 + 341,520 is exactly the budget; one byte more does not fit.
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"options.txt", waypoint(2), waypoint(3)}));
  EXPECT_EQ(plan.total_bytes, online::kMaxBackupBytes);
}

TEST(CloudBackupPlan, OptionFilesAbove128KiBAreLeftOutAndTheRestGoOn) {
  online::ProfileView view;
  // 128 KiB is 131,072 bytes, and a file of exactly that size is still taken.
  view.option_files = {file("options.txt", 131'073), file("optionsof.txt", 131'072)};
  view.journeymap_files = {file(waypoint(1), 5)};
  EXPECT_EQ(keys(online::plan_cloud_backup(view)), (std::vector<std::string>{"optionsof.txt", waypoint(1)}));
}

TEST(CloudBackupPlan, KeysARestoreWouldRefuseAreLeftOutAndARepeatedKeyReplaces) {
  online::ProfileView view;
  view.journeymap_files = {file("journeymap/data/mp/top.json", 1),           // one level below mp
                           file("journeymap/data/mp/srv/a:b.json", 1),       // a name Windows cannot hold
                           file("journeymap/data/mp/srv/\xEF\xBF\xBD.json", 1),
                           file("journeymap/data/mp/srv/trail./w.json", 1),
                           file("journeymap/data/mp/srv/w/a.json", 3),
                           file("journeymap/data/mp/srv/w/a.json", 4)};
  auto plan = online::plan_cloud_backup(view);
  // The replacement character EF BF BD is allowed in a key, while the colon and the folder name
  // that ends in a dot are not.
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"journeymap/data/mp/srv/\xEF\xBF\xBD.json",
                                                  "journeymap/data/mp/srv/w/a.json"}));
  // The repeated key appears once, with the size of its later entry: 4 and not 3.
  EXPECT_EQ(plan.take[1].size, 4u);
}

// The walk over a real folder.
struct Game {
  // Declared first because root and mp are built from it, and members are set up in the order of
  // their declaration.
  TempDir dir;
  fs::path root = dir / "game";
  fs::path mp = root / "journeymap/data/mp";
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    write_text(root / rel, text);
  }
  // A set, because a directory walk promises no order.
  std::set<std::string> walked() {
    std::set<std::string> out;
    for (const auto& f : online::collect_journeymap_json_files(root, mp)) out.insert(f.key);
    return out;
  }
};

TEST(CloudBackupWalk, TakesJsonFilesByExtensionAndKeysThemByTheirPath) {
  Game g;
  g.put("journeymap/data/mp/srv/waypoints/home.json", "{}");
  g.put("journeymap/data/mp/srv/waypoints/upper.JSON", "{}");
  g.put("journeymap/data/mp/srv/waypoints/.json", "{}");
  g.put("journeymap/data/mp/srv/waypoints/a.json.bak", "{}");
  g.put("journeymap/data/mp/srv/waypoints/a.txt", "{}");
  g.put("journeymap/data/mp/srv/DIM0/day/0,0.png", "png");
  g.put("journeymap/data/mp/srv/x.json/inner.json", "{}");  // a folder named x.json is walked, not read
  // Outside Windows a backslash is an ordinary character in a file name; the key turns it into a
  // slash.
  g.put("journeymap/data/mp/srv/back\\slash.json", "{}");
  // The byte FF is not valid UTF-8, so the key holds the replacement character in its place.
  g.put("journeymap/data/mp/srv/bad\xff.json", "{}");
  g.put("journeymap/data/sp/world/w.json", "{}");
  // A file named just ".json" is missing here: for std::filesystem that is a name without an
  // extension. The file under sp lies outside the folder that is walked.
  EXPECT_EQ(g.walked(), (std::set<std::string>{
                            "journeymap/data/mp/srv/waypoints/home.json",
                            "journeymap/data/mp/srv/waypoints/upper.JSON",
                            "journeymap/data/mp/srv/x.json/inner.json",
                            "journeymap/data/mp/srv/back/slash.json",
                            "journeymap/data/mp/srv/bad\xEF\xBF\xBD.json",
                        }));
  auto files = online::collect_journeymap_json_files(g.root, g.mp);
  for (const auto& f : files) {
    if (f.key.ends_with("home.json")) {
      // The entry keeps the real path for reading, separate from the key; the size is that of the
      // text "{}".
      EXPECT_EQ(f.path, g.mp / "srv/waypoints/home.json");
      EXPECT_EQ(f.size, 2u);
    }
  }
}

TEST(CloudBackupWalk, FolderLinksAreNotEnteredFileLinksAreReadAndDepthIsBounded) {
  Game g;
  g.put("journeymap/data/mp/srv/w/a.json", "{}");
  g.put("elsewhere/b.json", "{\"b\":1}");
  // A cycle, a link out of the tree, and a link to a file.
  fs::create_directory_symlink(g.mp, g.mp / "srv/w/loop");
  // The link is named like a JSON file but leads to a folder, so it must be neither entered nor
  // read.
  fs::create_directory_symlink(g.root / "elsewhere", g.mp / "srv/out.json");
  fs::create_symlink(g.root / "elsewhere/b.json", g.mp / "srv/w/linked.json");
  std::string deep = "journeymap/data/mp";
  for (int level = 1; level <= online::kMaxWalkDepth + 3; ++level) {
    deep += "/d";
    // Puts a file at each depth, three levels past the limit, so both sides of the border are
    // covered.
    g.put(deep + fmt::format("/at{}.json", level), "{}");
  }
  auto got = g.walked();
  EXPECT_TRUE(got.contains("journeymap/data/mp/srv/w/a.json"));
  EXPECT_TRUE(got.contains("journeymap/data/mp/srv/w/linked.json"));
  EXPECT_FALSE(got.contains("journeymap/data/mp/srv/out.json"));
  for (const auto& k : got) EXPECT_EQ(k.find("/loop/"), std::string::npos) << k;
  // atN.json sits N folders below mp: the walk enters kMaxWalkDepth folders and no more.
  std::string deepest = deep.substr(0, 18 + 2 * online::kMaxWalkDepth);
  // "journeymap/data/mp" has 18 characters and each level adds the two of "/d", which gives the
  // length to cut at.
  EXPECT_TRUE(got.contains(deepest + fmt::format("/at{}.json", online::kMaxWalkDepth)));
  // a.json and linked.json, plus one file for each level that may be entered.
  EXPECT_EQ(got.size(), 2u + online::kMaxWalkDepth);
}

TEST(CloudBackupRead, EncodesTheFilesAndLeavesOutWhatCannotBeReadOrGrew) {
  Game g;
  // The length of 10 keeps the NUL and the byte FF: eight characters of text and these two.
  std::string bytes = std::string("fov:0.5\n\0\xff", 10);
  g.put("options.txt", bytes);
  g.put("journeymap/data/mp/srv/w/grew.json", "{}");
  g.put("journeymap/data/mp/srv/w/gone.json", "{}");
  auto view = online::look_at_profile(g.root);
  ASSERT_EQ(view.option_files.size(), 1u);
  ASSERT_EQ(view.journeymap_files.size(), 2u);
  auto plan = online::plan_cloud_backup(view);
  // Changed after the plan was made: this file grows from the noted 2 bytes to 10, and the next
  // one disappears. Both are left out without failing the rest.
  write_text(g.mp / "srv/w/grew.json", "{\"more\":1}");
  fs::remove(g.mp / "srv/w/gone.json");
  auto map = online::read_backup_files(plan);
  EXPECT_EQ(map, (online::BackupMap{{"options.txt", platform::base64_encode(bytes)}}));

  TempDir empty;
  // A missing game folder counts as an empty profile and not as an error.
  auto nothing = online::look_at_profile(empty / "missing");
  EXPECT_TRUE(nothing.option_files.empty());
  EXPECT_TRUE(nothing.journeymap_files.empty());
}

// What a backup takes, a restore into the same folder writes back: a linked folder on the way to the JourneyMap
// files, which a restore would not write through, keeps them out of the backup.
TEST(CloudBackupRestore, ARestoreIntoTheSameFolderWritesBackWhatTheBackupTook) {
  struct Case {
    const char* what;
    const char* linked;  // the folder that is a link to a real one elsewhere, or nothing
    std::size_t journeymap_files;
  };
  const Case cases[] = {
      {"no link", nullptr, 2},
      {"mp is a link", "journeymap/data/mp", 0},
      {"data is a link", "journeymap/data", 0},
      {"journeymap is a link", "journeymap", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    g.put("options.txt", "fov:0.5\n");
    g.put("journeymap/data/mp/srv/w/a.json", "{\"a\":1}");
    g.put("journeymap/data/mp/srv/w/b.json", "{\"b\":2}");
    if (c.linked) {
      const fs::path real = g.dir / "elsewhere";
      // The real folder moves away and a link takes its place. The files can still be reached
      // under the same paths, so the link alone explains why they are left out.
      fs::rename(g.root / c.linked, real);
      fs::create_directory_symlink(real, g.root / c.linked);
    }
    auto files = online::read_backup_files(online::plan_cloud_backup(online::look_at_profile(g.root)));
    // The 1 is options.txt, which lies outside the linked folders and is taken in each case.
    EXPECT_EQ(files.size(), 1 + c.journeymap_files);

    json::Value record = {{"exists", true}, {"files", files}};
    auto plan = online::plan_cloud_restore(record);
    ASSERT_TRUE(plan) << plan.error();
    auto outcome = online::run_cloud_restore(g.root, *plan);
    // Each file that was backed up has to be written again; a lower number would mean that the
    // backup took something the restore refuses.
    EXPECT_EQ(outcome.restored_files, files.size());
    EXPECT_EQ(outcome.waypoint_count, c.journeymap_files);
  }
}

}  // namespace
