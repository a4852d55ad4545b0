// The one plan of the modpack part of a folder, checked without a network.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "minecraft/files/modpack_sync.hpp"
#include "minecraft/files/optional_mods.hpp"
#include "platform/digest.hpp"
#include "support/temp_dir.hpp"

using namespace minecraft;
namespace fs = std::filesystem;

namespace {

// Builds a manifest entry in the order of the struct's fields. The URL path is a fixed "u", since
// the plan is made without fetching anything; tests that don't look at the digest leave it at
// "aa".
ManifestFile file(std::string path, std::string category, std::string sha = "aa",
                  std::optional<std::string> optional_id = std::nullopt) {
  return {std::move(path), "u", std::move(sha), std::move(category), std::move(optional_id)};
}

OptionalModEntry mod(std::string id, bool on, std::vector<std::string> conflicts = {}) {
  OptionalModEntry m;
  m.id = std::move(id);
  // Copies from m.id, not from the parameter, which was moved from on the line before.
  m.name = m.id;
  m.default_enabled = on;
  m.conflicts_with = std::move(conflicts);
  return m;
}

// A planned file points at its manifest entry and does not own it, so the manifest has to outlive
// the plan wherever this is called.
std::vector<std::string> paths(const std::vector<PlannedFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.file->path);
  return out;
}

}  // namespace

TEST(SyncPlan, DefaultsKeepFetchAndRemove) {
  ModpackManifest m;
  m.optional_mods = {mod("a", true), mod("b", false)};
  m.files = {file("mods/core.jar", "mod", "c1"),         file("mods/a.jar", "optional_mod", "a1", "a"),
             file("mods/b.jar", "optional_mod", "b1", "b"), file("config/x.cfg", "config", "x1"),
             file("../evil.jar", "mod"),                 file("/abs.jar", "mod"),
             file("mods/../../e.jar", "mod")};
  // With no saved choice the defaults decide, so only mod a is on. Of the seven files, b.jar then
  // falls out with its mod and the three paths that leave the folder are dropped, which gives the
  // 3 selected below.
  auto ids = selected_optional_mods(m, std::nullopt);
  DiskView disk;
  disk.digests = {{"mods/core.jar", "c1"}, {"mods/a.jar", "stale"}};
  // Only names with something before a lower-case ".jar" are candidates for removal. Keep.JAR,
  // x.jar.disabled and the bare .jar therefore stay, while player.jar goes because the manifest
  // does not list it.
  disk.mods_entries = {{"core.jar", "a.jar", "b.jar", "player.jar", "Keep.JAR", "x.jar.disabled", ".jar"}};
  auto plan = plan_sync(m, ids, disk);
  EXPECT_EQ(plan.selected, 3u);
  EXPECT_EQ(paths(plan.keep), (std::vector<std::string>{"mods/core.jar"}));
  EXPECT_EQ(paths(plan.fetch), (std::vector<std::string>{"mods/a.jar", "config/x.cfg"}));
  // The index is the 1-based place among the selected files, not among those fetched: core.jar is
  // 1 and kept, a.jar is 2, x.cfg is 3.
  EXPECT_EQ(plan.fetch[0].index, 2u);
  EXPECT_EQ(plan.fetch[1].index, 3u);
  EXPECT_EQ(plan.remove, (std::vector<std::string>{"mods/b.jar", "mods/player.jar"}));
}

TEST(SyncPlan, UpperCaseDigestNeverMatches) {
  ModpackManifest m;
  m.files = {file("mods/a.jar", "mod", "ABCD")};
  DiskView disk;
  disk.digests = {{"mods/a.jar", "abcd"}};
  EXPECT_EQ(plan_sync(m, {}, disk).fetch.size(), 1u);
}

TEST(SyncPlan, ShaderPacks) {
  ModpackManifest m;
  m.optional_mods = {mod("of", true), mod("other", false)};
  m.files = {file("shaderpacks/On.zip", "shaderpack", "1", "of"), file("shaderpacks/Off.zip", "shaderpack", "2", "other"),
             file("shaderpacks/AsMod.zip", "mod", "3")};
  auto ids = selected_optional_mods(m, std::nullopt);
  DiskView disk;
  disk.shaderpack_entries = {{"On.zip", "Off.zip", "AsMod.zip", "Players.zip"}};
  auto plan = plan_sync(m, ids, disk);
  // The manifest's pack of a switched-off mod goes; a selected pack stays whatever its category; the player's stays.
  EXPECT_EQ(plan.remove, (std::vector<std::string>{"shaderpacks/Off.zip"}));

  // No shader pack in the manifest: shaderpacks/ is not even listed.
  ModpackManifest plain;
  plain.files = {file("mods/a.jar", "mod")};
  // Captures whatever the look at a folder that does not exist may print, so that it stays out of
  // the test's output.
  testing::internal::CaptureStderr();
  auto view = look_at_disk("/nonexistent-game-folder", plain, {});
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(view.shaderpack_entries);
}

TEST(SyncPlan, ServerEntryAndDefaults) {
  ModpackManifest m;
  m.server_host = "mc.example";
  m.server_port = 25566;
  auto e = server_entry(m, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(e.name, "Varnholt Brightmoor #1");
  EXPECT_EQ(e.address, "mc.example:25566");
  // A given host, port and name replace the manifest's. Port 25565 is left out of the address,
  // while 25566 above is written after a colon.
  auto s = server_entry(m, "own.example", 25565, "Мой сервер");
  EXPECT_EQ(s.address, "own.example");
  EXPECT_EQ(s.name, "Мой сервер");
  EXPECT_EQ(default_key_bindings().size(), 24u);
  EXPECT_EQ(default_options_txt().find("resourcePacks:[\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n"), 34u);
  const std::string options = default_options_txt(), optionsof = default_optionsof_txt();
  EXPECT_EQ(std::count(options.begin(), options.end(), '\n'), 15);
  EXPECT_EQ(std::count(optionsof.begin(), optionsof.end(), '\n'), 8);
}

// The defaults of files the modpack does not bring are written beside its transfers, the others after them, so
// a default never takes the place of the modpack's own file.
TEST(SyncPlan, DefaultsWaitOnlyForTheFilesTheModpackBrings) {
  const ServerEntry server{"Varnholt Brightmoor #1", "127.0.0.1:25566", "127.0.0.1", 25566};
  const ManifestFile options = file("options.txt", "config"), splash = file("config/splash.properties", "config"),
                     other = file("config/x.cfg", "config");
  struct Case {
    const char* name;
    std::vector<const ManifestFile*> fetched;
    std::vector<std::string> beside;  // written by the first step; the second writes the rest
  };
  const std::vector<std::string> all{"servers.dat", "options.txt", "optionsof.txt", "config/splash.properties"};
  // A fetched options.txt holds back optionsof.txt as well, though the modpack does not bring that
  // one: the two wait together. The splash switch waits only for itself.
  const Case cases[] = {
      {"nothing of theirs", {&other}, all},
      {"the modpack's options", {&options, &other}, {"servers.dat", "config/splash.properties"}},
      {"the modpack's splash switch", {&splash}, {"servers.dat", "options.txt", "optionsof.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    SyncPlan plan;
    // Numbers the entries from 1, as plan_sync does. The pointers go to the ManifestFile objects
    // above, which live as long as the test.
    for (const auto* f : c.fetched) plan.fetch.push_back({f, plan.fetch.size() + 1});
    write_profile_defaults(dir.path(), server, plan, DefaultsStep::BesideTheFiles);
    for (const auto& rel : all) {
      // Compared in both directions: a default written too early fails here just as one that is
      // missing does.
      const bool beside = std::find(c.beside.begin(), c.beside.end(), rel) != c.beside.end();
      EXPECT_EQ(std::filesystem::exists(dir / rel), beside) << rel;
    }
    // Nothing was really fetched, so the held-back files are still absent and the second step has
    // to write them.
    write_profile_defaults(dir.path(), server, plan, DefaultsStep::AfterTheFiles);
    for (const auto& rel : all) EXPECT_TRUE(std::filesystem::exists(dir / rel)) << rel;
  }
}

TEST(SyncPlan, DigestsTakenEarlyAreUsedAndTheOtherFilesHashedThen) {
  testing_support::TempDir dir;
  const auto g = dir.path();
  testing_support::write_text(g / "mods/a.jar", "A");
  testing_support::write_text(g / "mods/b.jar", "B");
  testing_support::write_text(g / "config/x.cfg", "X");
  fs::create_directories(g / "mods/sub");
  // The target is relative to mods/, where the link lies, so it leads to config/x.cfg and reading
  // it gives "X".
  fs::create_symlink("../config/x.cfg", g / "mods/link.jar");

  FileDigests known;
  {
    // The scope ends the early look before its result is used, so the digests must stay valid
    // without the object that took them.
    EarlyDigests early(g);
    known = early.wait();
  }
  // Only the regular files directly in mods/: a link is left to the look at the selected files.
  using platform::sha256_hex;
  EXPECT_EQ(known, (FileDigests{{(g / "mods/a.jar").native(), sha256_hex("A")},
                                {(g / "mods/b.jar").native(), sha256_hex("B")}}));

  ModpackManifest m;
  // One entry for each outcome: a.jar matches its early digest, b.jar has another digest and is
  // fetched, link.jar and x.cfg are hashed only in look_at_disk, and gone.jar has no digest at all
  // and is fetched.
  m.files = {file("mods/a.jar", "mod", sha256_hex("A")), file("mods/b.jar", "mod", sha256_hex("new B")),
             file("mods/link.jar", "mod", sha256_hex("X")), file("config/x.cfg", "config", sha256_hex("X")),
             file("mods/gone.jar", "mod", sha256_hex("G"))};
  testing_support::write_text(g / "mods/a.jar", "changed after the early look");  // the early digest stands
  auto view = look_at_disk(g, m, {}, &known);
  // Keyed by the manifest's relative paths, unlike the early digests, whose keys are full native
  // paths.
  EXPECT_EQ(view.digests, (std::map<std::string, std::string>{{"mods/a.jar", sha256_hex("A")},
                                                              {"mods/b.jar", sha256_hex("B")},
                                                              {"mods/link.jar", sha256_hex("X")},
                                                              {"config/x.cfg", sha256_hex("X")}}));
  // The listing of mods/ leaves out folders, not links.
  ASSERT_TRUE(view.mods_entries);
  auto names = *view.mods_entries;
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jar", "b.jar", "link.jar"}));
  auto plan = plan_sync(m, {}, view);
  EXPECT_EQ(paths(plan.fetch), (std::vector<std::string>{"mods/b.jar", "mods/gone.jar"}));

  // Destroyed before it is waited for, it stops and returns.
  { EarlyDigests abandoned(g); }
}
