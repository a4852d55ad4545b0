// tools/make-release refuses what it cannot release as told, before it writes anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "build_config.hpp"
#include "platform/process.hpp"
#include "release_host.hpp"

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;
using updater_test::launcher_of;

namespace {

// The tool is run as the script in the source tree, so these tests exercise it exactly as it
// stands there.
const fs::path kTool = fs::path(LAUNCHER_SOURCE_DIR) / "tools/make-release";

// When the process could not be run at all, `status` is -1 and `err` holds the runner's message
// instead of the tool's standard error.
struct Ran {
  int status = -1;
  std::string err;
};

// Runs the tool and hands back its outcome without asserting, because here a refusal is the
// expected result; updater_test::make_release fails the test instead. Each entry of `bundles`
// becomes its own --bundle pair, in order and with duplicates kept, so the tool itself has to
// notice a platform named twice.
Ran make_release(const updater_test::SigningKey& key, const fs::path& out, const std::vector<std::string>& bundles,
                 const std::string& version = "1.0.17") {
  std::vector<std::string> argv{"python3",    kTool.string(), "--version", version, "--key", key.secret.string(),
                                "--base-url", "https://h.example/app/minecraft/1.0.17/", "--out", out.string()};
  for (const auto& b : bundles) argv.insert(argv.end(), {"--bundle", b});
  auto r = platform::run_capture(argv, std::chrono::seconds(60));
  // -1 differs from the exit code 1 that the tests expect, so a failed start or a timeout cannot
  // pass for a refusal.
  if (!r) return {-1, r.error()};
  return {r->exit_code, r->err};
}

// Every name below `dir`, hidden ones too.
std::set<std::string> names_below(const fs::path& dir) {
  std::set<std::string> out;
  // Names are relative to `dir`, and the folder must exist, since the iterator throws on a missing
  // one.
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// The order of the members matters: key_ is made inside dir_, and members are initialised in the
// order they are declared. Every test gets its own folder and its own key.
class MakeRelease : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& text) {
    write_text(dir_ / name, text);
    return dir_ / name;
  }
  testing_support::TempDir dir_;
  updater_test::SigningKey key_ = updater_test::make_key(dir_.path());
};

}  // namespace

TEST_F(MakeRelease, RefusesWhatIsNotTheToldVersionAndLeavesNothingBehind) {
  const auto next = file("next/varnholt-launcher", launcher_of("1.0.17")).string();
  const auto old = file("old/varnholt-launcher", launcher_of("1.0.16")).string();
  // The right version stands in plain text here but without the marker, so this shows that text
  // alone does not count.
  const auto unmarked = file("unmarked/varnholt-launcher", "#!/bin/sh\necho 1.0.17\n").string();
  // The newer marker comes first in the file, yet the expected message lists 1.0.16 before 1.0.17,
  // so the message does not follow the order in the file.
  const auto twice = file("twice/varnholt-launcher", launcher_of("1.0.17") + launcher_of("1.0.16")).string();
  const auto old_app = updater_test::make_app(dir_ / "old-app", "1.0.16").string();
  // A bundle whose Info.plist was moved on but whose executable is still the old build.
  const auto stale_app = updater_test::make_app(dir_ / "stale-app", "1.0.17").string();
  write_text(fs::path(stale_app) / "Contents/MacOS/varnholt-launcher", launcher_of("1.0.16"));
  const auto no_plist = updater_test::make_app(dir_ / "no-plist", "1.0.17").string();
  fs::remove(fs::path(no_plist) / "Contents/Info.plist");
  const auto bad_plist = updater_test::make_app(dir_ / "bad-plist", "1.0.17").string();
  // Cut off after the opening tags, so it cannot be parsed; the next one parses but has an empty
  // dictionary, which leads to a different message.
  write_text(fs::path(bad_plist) / "Contents/Info.plist", "<plist><dict>");
  const auto unversioned = updater_test::make_app(dir_ / "unversioned", "1.0.17").string();
  write_text(fs::path(unversioned) / "Contents/Info.plist", R"(<plist version="1.0"><dict/></plist>)");
  // Serves two cases: as a Linux bundle it is not a file, and as a macOS bundle it is not an
  // application folder.
  fs::create_directories(dir_ / "folder");

  struct Case {
    const char* what;
    std::vector<std::string> bundles;
    std::string error;  // a part of standard error
    // Null means the fixture's own key.
    const updater_test::SigningKey* key = nullptr;
  };
  // Neither key file exists. The bundle in that case is a good one, so the run gets as far as
  // signing and must still leave nothing in the output folder.
  const updater_test::SigningKey missing_key{dir_ / "no.key", dir_ / "no.pub", ""};
  // Where the wording after a colon comes from a parser or the system, the expected text stops at
  // the colon. The case with a good bundle first proves that an accepted bundle is not written
  // before a later one is refused.
  const Case cases[] = {
      {"an older build", {"linux-x86_64=" + old},
       "make-release: linux-x86_64: " + old + " is version 1.0.16, not 1.0.17: build it with -DLAUNCHER_APP_VERSION=1.0.17\n"},
      {"no launcher build", {"linux-x86_64=" + unmarked},
       "make-release: linux-x86_64: " + unmarked + " carries no launcher version (is it a launcher build?)\n"},
      {"two versions in one file", {"linux-x86_64=" + twice},
       "make-release: linux-x86_64: " + twice + " carries more than one launcher version (1.0.16, 1.0.17)\n"},
      {"no file", {"linux-x86_64=" + (dir_ / "missing").string()},
       "make-release: linux-x86_64: " + (dir_ / "missing").string() + " is not a file\n"},
      {"a folder", {"linux-x86_64=" + (dir_ / "folder").string()}, " is not a file\n"},
      {"no application bundle", {"darwin-x86_64=" + (dir_ / "folder").string()},
       " is not an application bundle (….app)\n"},
      {"an older application bundle", {"darwin-x86_64=" + old_app},
       "make-release: darwin-x86_64: " + old_app + " is version 1.0.16, not 1.0.17 (CFBundleShortVersionString)\n"},
      {"an older executable in a newer bundle", {"darwin-x86_64=" + stale_app},
       " is version 1.0.16, not 1.0.17: build it with -DLAUNCHER_APP_VERSION=1.0.17\n"},
      {"a bundle without Info.plist", {"darwin-x86_64=" + no_plist},
       "make-release: darwin-x86_64: cannot read " + no_plist + "/Contents/Info.plist: "},
      {"an unreadable Info.plist", {"darwin-x86_64=" + bad_plist}, "/Contents/Info.plist: "},
      {"an Info.plist without a version", {"darwin-x86_64=" + unversioned},
       "make-release: darwin-x86_64: " + unversioned + "/Contents/Info.plist names no CFBundleShortVersionString\n"},
      {"a good bundle, then a failing one", {"linux-x86_64=" + next, "darwin-x86_64=" + old_app},
       " is version 1.0.16, not 1.0.17 (CFBundleShortVersionString)\n"},
      {"the same platform twice", {"linux-x86_64=" + next, "linux-x86_64=" + next}, "--bundle linux-x86_64 given twice\n"},
      {"a key minisign cannot use", {"linux-x86_64=" + next}, "make-release: minisign could not sign ", &missing_key},
  };
  // Gives each run a folder of its own: 14 cases run twice make out-0 to out-27, even numbers
  // starting absent and odd ones holding a former release. The third case, for example, uses out-4
  // and out-5.
  int n = 0;
  for (const auto& c : cases) {
    for (bool out_exists : {false, true}) {
      const fs::path out = dir_ / ("out-" + std::to_string(n++));
      if (out_exists) write_text(out / "latest.json", "the former release");
      auto r = make_release(c.key ? *c.key : key_, out, c.bundles);
      EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
      if (!out_exists) {
        EXPECT_FALSE(fs::exists(out)) << c.what << ": the folder is not made";
      } else {
        // Comparing the whole set also catches temporary or hidden files left beside the former
        // release, and the next check catches a rewritten latest.json.
        EXPECT_EQ(names_below(out), std::set<std::string>{"latest.json"}) << c.what;
        EXPECT_EQ(read_text(out / "latest.json"), "the former release") << c.what;
      }
    }
  }
}

TEST_F(MakeRelease, WritesOnlyTheReleaseIntoTheFolder) {
  const fs::path out = dir_ / "out";
  // An earlier manifest is in place, so the run must replace it and not merely add to the folder.
  write_text(out / "latest.json", "the former release");
  auto r = make_release(key_, out,
                        {"linux-x86_64=" + file("next/varnholt-launcher", launcher_of("1.0.17")).string(),
                         "darwin-x86_64=" + updater_test::make_app(dir_ / "app", "1.0.17").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The exact set: one archive and one signature for each platform plus the manifest, with no
  // working files left.
  EXPECT_EQ(names_below(out), (std::set<std::string>{
                                  "latest.json",
                                  "varnholt-launcher_1.0.17_darwin-x86_64.tar.gz",
                                  "varnholt-launcher_1.0.17_darwin-x86_64.tar.gz.minisig",
                                  "varnholt-launcher_1.0.17_linux-x86_64.tar.gz",
                                  "varnholt-launcher_1.0.17_linux-x86_64.tar.gz.minisig",
                              }));
  // The match includes the single space after the colon, so it depends on how the tool formats its
  // JSON.
  EXPECT_NE(read_text(out / "latest.json").find(R"("version": "1.0.17")"), std::string::npos);
}

#ifdef LAUNCHER_SHELL_BINARY
// The real executable carries one marker, of the version the build reports.
TEST_F(MakeRelease, ReadsTheVersionOfTheBuiltLauncher) {
  const std::string exe = LAUNCHER_SHELL_BINARY;
  // 99.0.0 is meant to differ from the build's own version, so the tool refuses and its message
  // tells which version it read from the executable. The whole of standard error is compared, so
  // any extra output fails the test.
  auto r = make_release(key_, dir_ / "out", {"linux-x86_64=" + exe}, "99.0.0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fmt::format("make-release: linux-x86_64: {} is version {}, not 99.0.0: build it with "
                               "-DLAUNCHER_APP_VERSION=99.0.0\n",
                               exe, build_config::kAppVersion));
}
#endif
