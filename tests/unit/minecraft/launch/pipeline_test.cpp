// The launch pipeline in process, against the loopback fixture: phases, files, failures.
#include <gtest/gtest.h>

#include "minecraft/files/assets.hpp"

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "fakes/game_fixture.hpp"
#include "java/runtime.hpp"
#include "json/strict.hpp"
#include "minecraft/launch/guard.hpp"
#include "minecraft/launch/pipeline.hpp"
#include "minecraft/files/modpack_sync.hpp"
#include "minecraft/files/repair.hpp"
#include "minecraft/options/option_files.hpp"
#include "platform/digest.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

using namespace testing_support;
namespace fs = std::filesystem;
using testing_support::FakeRequest;

namespace {

// One "launch-progress" event as a value, so that whole sequences can be compared in a single
// check. The stream operator below makes GoogleTest print a mismatch as percent and phase instead
// of raw bytes.
struct Progress {
  std::string phase;
  int percent;
  bool operator==(const Progress&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Progress& p) { return os << p.percent << " " << p.phase; }

// Gives each test its own temporary folder, its own fake server and settings that lead to a
// successful launch once a Java is installed. Tests then spoil one thing and launch. The FAKE_JAVA
// variables belong to the whole process, so the constructor sets them again each time and a test
// that changes them does not affect the next.
class LaunchPipeline : public ::testing::Test {
 public:
  // The fixture object takes the fake server, so fake has to stay declared before fx: members are
  // built in the order of declaration, not in the order of this list.
  LaunchPipeline() : fx(fake) {
    fx.apply(config.endpoints);
    // Fixed, not taken from the machine that runs the tests, so the choice of natives and
    // arguments is the same everywhere.
    config.os = platform::TargetOs::Linux;
    settings.game_dir = (tmp / "g-pipe").string();
    settings.mc_auth_url = fx.mc_auth_url();
    settings.ram_mb = 1024;
    settings.close_on_launch = false;
    settings.auto_connect = true;
    session = *auth::parse_session(fx.session_json());
    ::setenv("FAKE_JAVA_SLEEP", "0.2", 1);
    ::setenv("FAKE_JAVA_EXIT", "0", 1);
  }

  fs::path game() const { return tmp / "g-pipe"; }
  // The references stay valid as more shells are added, because a deque does not move its elements
  // when it grows at the end. With a vector, a game thread still reporting to an earlier shell
  // would be left with a dangling reference.
  tools::RecordingShell& new_shell() { return shells.emplace_back(); }

  // One launch; on success waits for the game's end and its output.
  std::expected<void, std::string> launch(tools::RecordingShell& shell) {
    // A refused launch returns at once, as there is no game to wait for. After a successful one
    // the wait lets a test read the files the game wrote, or launch again in the same folder
    // without meeting a running game.
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    if (r) {
      EXPECT_TRUE(shell.wait_for_event("game-exit", std::chrono::seconds(20)));
      EXPECT_TRUE(shell.wait_for_event("game-log", std::chrono::seconds(20), 7));
    }
    return r;
  }

  // Keeps the order in which the shell got the events and skips other kinds. The payload is
  // dereferenced unchecked, so an event that is not JSON breaks the test instead of being passed
  // over.
  static std::vector<Progress> progress(const tools::RecordingShell& shell) {
    std::vector<Progress> out;
    for (const auto& c : shell.calls_of("event")) {
      if (c.name != "launch-progress") continue;
      auto d = *json::parse_document(c.data);
      out.push_back({d["phase"].get<std::string>(), d["percent"].get<int>()});
    }
    return out;
  }

  // Returns a copy made under the lock, since download threads may be adding to the log. The mutex
  // is mutable so that this method can be const.
  std::vector<int> pauses() const {
    std::lock_guard lock(pause_mutex);
    return pause_log;
  }

  TempDir tmp;
  std::deque<tools::RecordingShell> shells;
  HttpFake fake;
  GameFixture fx;
  app::Config config;
  state::LauncherSettings settings;
  auth::McSessionResponse session;
  // Pauses between attempts are recorded, not slept; downloads run on several threads.
  mutable std::mutex pause_mutex;
  std::vector<int> pause_log;
  minecraft::FetchOptions fetch{[this](std::chrono::seconds s) {
    std::lock_guard lock(pause_mutex);
    pause_log.push_back(static_cast<int>(s.count()));
  }};
  // Last, so destroyed first: the games' threads are joined before the shells and folders they use go.
  minecraft::GameThreads threads;
};

// The reports of a launch that has nothing to fetch. Tests use the positions: 0 to 4 come before
// the assets are counted, 5 announces the modpack, 6 and 7 follow its files. Adding or removing a
// phase shifts these indices in several tests.
const std::vector<Progress> kQuiet = [] {
  std::vector<Progress> out;
  for (const auto& [phase, percent] : kQuietLaunchProgress) out.push_back({phase, percent});
  return out;
}();

}  // namespace

TEST_F(LaunchPipeline, FirstLaunchFetchesEverythingSecondOnlyTheManifest) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell)) << "first launch";
    // Asset counts go between the fifth and sixth quiet reports. Of the 60 objects only numbers 1,
    // 26 and 51 are told, one in 25, while each of the four modpack files has a report of its own.
    std::vector<Progress> expected(kQuiet.begin(), kQuiet.begin() + 5);
    expected.push_back({"Загрузка ресурсов игры (1/60)...", 60});
    expected.push_back({"Загрузка ресурсов игры (26/60)...", 66});
    expected.push_back({"Загрузка ресурсов игры (51/60)...", 72});
    expected.push_back(kQuiet[5]);
    expected.push_back({"Загрузка сборки (1/4)...", 82});
    expected.push_back({"Загрузка сборки (2/4)...", 87});
    expected.push_back({"Загрузка сборки (3/4)...", 91});
    expected.push_back({"Загрузка сборки (4/4)...", 96});
    expected.push_back(kQuiet[6]);
    expected.push_back(kQuiet[7]);
    EXPECT_EQ(progress(shell), expected);
  }
  for (const auto& rel : fx.mojang_files) EXPECT_TRUE(fs::exists(game() / rel)) << rel;
  for (const auto& [path, bytes] : fx.modpack_files) {
    // Files whose path holds either name must be absent after a launch with the default choice;
    // the others have to match the served bytes exactly.
    if (path.find("ShadersMod") != std::string::npos || path.find("journeymap") != std::string::npos)
      EXPECT_FALSE(fs::exists(game() / path)) << path;
    else
      EXPECT_EQ(read_text(game() / path), bytes) << path;
  }
  // A count of zero shows that these paths are turned down before a request is made, not merely
  // before the file is written.
  for (const auto& bad : {"bad/outside.txt", "bad/abs.txt", "bad/escape.jar"}) EXPECT_EQ(fake.count(std::string("/files/") + bad), 0u) << bad;
  EXPECT_FALSE(fs::exists(tmp / "outside.txt"));
  EXPECT_EQ(fake.count("/mojang-libs/com/google/guava/guava/15.0/guava-15.0.jar"), 0u);
  EXPECT_EQ(fake.count("/mojang-libs/net/sf/jopt-simple/jopt-simple/4.5/jopt-simple-4.5.jar"), 1u);
  // Natives flattened, META-INF skipped.
  for (auto n : {"liblwjgl64.so", "libopenal64.so", "libextra.so", "libarch64.so"})
    EXPECT_TRUE(fs::exists(game() / "versions/1.7.10/natives" / n)) << n;
  EXPECT_FALSE(fs::exists(game() / "versions/1.7.10/natives/MANIFEST.MF"));
  // The macOS library must not appear on Linux; the macOS test below expects the reverse.
  EXPECT_FALSE(fs::exists(game() / "versions/1.7.10/natives/liblwjgl.dylib"));
  // Profile defaults.
  EXPECT_TRUE(fs::exists(game() / "servers.dat"));
  EXPECT_EQ(read_text(game() / "config/splash.properties"), "enabled=false\n");
  EXPECT_NE(read_text(game() / "options.txt").find("key_key.sprint:29"), std::string::npos);
  // Compares the whole text, so an extra or lost line fails too: the defaults with the key
  // bindings merged in and nothing more.
  EXPECT_EQ(read_text(game() / "options.txt"),
            minecraft::merge_kv_text(minecraft::default_options_txt(), ':', minecraft::default_key_bindings()));
  EXPECT_EQ(read_text(game() / "optionsof.txt"), minecraft::default_optionsof_txt());
  EXPECT_FALSE(fs::exists(game() / "game.pid"));

  // A second launch repeats every check and fetches nothing but the modpack manifest.
  fake.clear_log();
  // Taken so that a rewrite with identical text would be noticed as well, which comparing the
  // content could not show.
  auto options_before = fs::last_write_time(game() / "options.txt");
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell)) << "second launch";
    EXPECT_EQ(progress(shell), kQuiet);
  }
  std::vector<std::string> paths;
  for (const auto& r : fake.requests()) paths.push_back(r.path);
  // The complete list is compared, so one further request of any kind, even for a file already
  // present, fails the test.
  EXPECT_EQ(paths, std::vector<std::string>{"/api/launcher/manifest"});
  EXPECT_EQ(fs::last_write_time(game() / "options.txt"), options_before);
}

TEST_F(LaunchPipeline, TamperedModReplacedStaleJarRemovedPlayersFilesKept) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  // The first two are to be put right: a listed mod with wrong bytes and a jar that is not in the
  // manifest. The other five are the player's and must survive: an upper-case extension, a
  // disabled jar, a jar in a subfolder, a shader pack the manifest does not list and a screenshot.
  write_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar", "tampered");
  write_text(game() / "mods/Stale.jar", "old");
  write_text(game() / "mods/Keep.JAR", "player");
  write_text(game() / "mods/x.jar.disabled", "player");
  write_text(game() / "mods/sub/y.jar", "player");
  write_text(game() / "shaderpacks/MyOwn.zip", "player");
  write_text(game() / "screenshots/a.png", "player");
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  EXPECT_EQ(read_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar"), fx.modpack_files["mods/Baubles-1.7.10-1.0.1.10.jar"]);
  EXPECT_FALSE(fs::exists(game() / "mods/Stale.jar"));
  for (auto kept : {"mods/Keep.JAR", "mods/x.jar.disabled", "mods/sub/y.jar", "shaderpacks/MyOwn.zip", "screenshots/a.png"})
    EXPECT_EQ(read_text(game() / kept), "player") << kept;
  auto p = progress(shell);
  ASSERT_GE(p.size(), 7u);
  // The assets are already there and add no reports, so 0 to 4 are the opening phases, 5 announces
  // the modpack and 6 is its first count. Baubles is file 1 of the 4 selected, hence (1/4).
  EXPECT_EQ(p[6], (Progress{"Загрузка сборки (1/4)...", 82}));
}

TEST_F(LaunchPipeline, RefusalsBeforeAnyProgress) {
  // The first case clears the UUID as well and still expects the nickname's text, which fixes the
  // order of the two checks.
  struct Case {
    std::string name;
    std::function<void(LaunchPipeline&)> arrange;
    std::string error;
  } cases[] = {
      {"no nickname", [](LaunchPipeline& t) { t.session.nickname.reset(); t.session.uuid.reset(); },
       "Сначала задайте игровой никнейм"},
      {"no uuid", [](LaunchPipeline& t) { t.session.uuid.reset(); }, "Отсутствует UUID профиля"},
      {"no token", [](LaunchPipeline& t) { t.session.yggdrasil_access_token.reset(); }, "Отсутствует игровой токен сессии"},
  };
  for (auto& c : cases) {
    // Each case spoils the session, so every round starts from a whole one.
    session = *auth::parse_session(fx.session_json());
    c.arrange(*this);
    auto& shell = new_shell();
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_TRUE(progress(shell).empty()) << c.name;
    // Nothing else in this test creates the folder, so even a refused launch has made it by the
    // time it answers.
    EXPECT_TRUE(fs::is_directory(game())) << c.name;
  }
  // An empty nickname passes the check (it fails later for want of Java here).
  session = *auth::parse_session(fx.session_json());
  session.nickname = "";
  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error(), "Сначала задайте игровой никнейм");
  ASSERT_FALSE(progress(shell).empty());
  // A first progress report shows that the launch got past the session checks, whatever made it
  // fail afterwards.
  EXPECT_EQ(progress(shell)[0], kQuiet[0]);
}

// A NUL would cut a value short where it becomes a path, an argument or an address: such values are refused,
// never used cut.
TEST_F(LaunchPipeline, ValuesWithANulAreRefusedNeverCut) {
  // The length has to be given: built from the literal alone, the string would end at the NUL and
  // be empty, and the cases would test ordinary values.
  const std::string nul("\0", 1);
  const fs::path java = install_fake_java(game());
  struct Case {
    const char* name;
    std::function<void(LaunchPipeline&)> arrange;
    std::string error;
  };
  // The expected text also shows where each value is stopped. The nickname and the token are
  // refused when the process is to start, after the downloads, while the service address is
  // already refused when the manifest is asked for.
  const Case cases[] = {
      {"nickname", [&](LaunchPipeline& t) { t.session.nickname = "Te" + nul + "st"; },
       "Не удалось запустить процесс Minecraft: the value of --username holds a NUL character"},
      {"game token", [&](LaunchPipeline& t) { t.session.yggdrasil_access_token = "tok" + nul + "en"; },
       "Не удалось запустить процесс Minecraft: the value of --accessToken holds a NUL character"},
      {"Java override", [&](LaunchPipeline& t) { t.settings.java_override = java.string() + nul + "-other"; },
       java::kJavaOverrideHoldsNul},
      {"game folder", [&](LaunchPipeline& t) { t.settings.game_dir = t.game().string() + nul + "/elsewhere"; },
       state::kGameDirHoldsNul},
      {"account service address", [&](LaunchPipeline& t) { t.settings.mc_auth_url = t.fx.mc_auth_url() + nul + "x"; },
       "Не удалось получить манифест сборки: the request's address holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases change different fields, so all of them are put back before each one; otherwise
    // the NUL of one case would decide the next.
    session = *auth::parse_session(fx.session_json());
    settings.game_dir = game().string();
    settings.mc_auth_url = fx.mc_auth_url();
    settings.java_override.reset();
    c.arrange(*this);
    // The fake Java leaves this file when it runs. Removing it first means that finding it
    // afterwards can only come from this round.
    fs::remove(game() / "fake-java-argv.json");
    // The log is not cleared between cases, so the count from before is kept and compared with the
    // one after.
    const auto manifests = fake.count("/api/launcher/manifest");
    auto& shell = new_shell();
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(fs::exists(game() / "fake-java-argv.json"));
    EXPECT_FALSE(fs::exists(game() / "game.pid"));
    // The name is a const char*, so one side is made a std::string; comparing two pointers would
    // not compare the text.
    if (c.name == std::string("account service address")) {
      EXPECT_EQ(fake.count("/api/launcher/manifest"), manifests);
    }
  }
}

TEST_F(LaunchPipeline, ManifestFailures) {
  install_fake_java(game());
  struct Case {
    int status;
    std::string body, error;
  } cases[] = {
      {404, "", "Манифест сборки ещё не опубликован на сервере (HTTP 404)"},
      {200, R"({"minecraftVersion":"1.7.10"})", "Ошибка разбора манифеста сборки: error decoding response body"},
  };
  for (const auto& c : cases) {
    fx.serve_manifest_status(c.status, c.body);
    auto& shell = new_shell();
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // Two reports and no more: the second phase is announced before the manifest's answer is
    // judged, and a failure there ends the launch before the third.
    EXPECT_EQ(progress(shell), std::vector<Progress>(kQuiet.begin(), kQuiet.begin() + 2));
  }
  // Exactly one "/" before "api": the trailing slashes of mcAuthUrl are trimmed.
  for (const auto& req : fake.requests()) EXPECT_EQ(req.target, "/api/launcher/manifest");
}

TEST_F(LaunchPipeline, HostileManifestPathsAreNeverRequestedOrWritten) {
  install_fake_java(game());
  auto m = *json::parse_document(fx.manifest);
  m["authlibInjector"]["path"] = "../agent.jar";
  // Changing the text alone has no effect on the server; serve_manifest has to be called after it
  // to publish the new version.
  fx.manifest = json::dump_compact(m);
  fx.serve_manifest();
  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("authlib-injector"), std::string::npos) << r.error();
  EXPECT_FALSE(fs::exists(tmp / "agent.jar"));
  EXPECT_EQ(fake.count("/files//authlib/authlib-injector-1.2.5.jar"), 0u);
}

TEST_F(LaunchPipeline, TamperedMojangDownloadIsRefused) {
  install_fake_java(game());
  // The version record still holds the digest of the real client, so these bytes cannot match it.
  // The refused download must not appear under the final name, where a later launch would find it.
  fake.serve_bytes("/meta/client/1.7.10/client.jar", "not the published bytes");
  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(game() / "versions/1.7.10/1.7.10.jar"));
}

TEST_F(LaunchPipeline, DamagedVersionRecordAndIndexAreFetchedAgain) {
  install_fake_java(game());
  // Two different kinds of damage. The record is cut off and does not parse at all; the index is
  // valid JSON, but its "objects" is a list instead of an object. The second case shows that
  // parsing alone is not enough to keep a file.
  write_text(game() / "versions/1.7.10/1.7.10.json", "{\"id\":\"1.7.10\",");
  write_text(game() / "assets/indexes/1.7.10.json", "{\"objects\":[]}");
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  EXPECT_EQ(fake.count("/meta/v1/packages/x/1.7.10.json"), 1u);
  EXPECT_EQ(fake.count("/meta/indexes/1.7.10.json"), 1u);
  EXPECT_TRUE(json::parse_document(read_text(game() / "versions/1.7.10/1.7.10.json")));
}

TEST_F(LaunchPipeline, UnreachableAssetStoreGivesUpAfterAFewFailures) {
  install_fake_java(game());
  // Nothing listens on port 1: every object fails without an answer, after four attempts and three pauses.
  config.endpoints.mojang_resources_url = "http://127.0.0.1:1/assets";
  auto& shell = new_shell();
  // The launch succeeds although no asset could be fetched: missing objects do not stop the game
  // from starting.
  ASSERT_TRUE(launch(shell));
  EXPECT_TRUE(shell.wait_for_event("game-exit", std::chrono::seconds(20)));
  // Each object tried costs three pauses. With the 60 objects counted in the first-launch test,
  // fewer than 60 pauses means that fewer than 20 objects were tried before the rest were given
  // up.
  EXPECT_LT(pauses().size(), fx.asset_objects) << "most objects are never tried";
}

TEST_F(LaunchPipeline, RepairGivesUpOnAnUnreachableAssetStore) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  // Every object damaged: each one is to be fetched again, from a store that does not answer.
  std::size_t damaged = 0;
  for (const auto& e : fs::recursive_directory_iterator(game() / "assets/objects"))
    if (e.is_regular_file()) write_text(e.path(), "damaged"), ++damaged;
  // Makes sure that every object was on disk and is now damaged; with fewer, the low number of
  // pauses below could have another cause.
  ASSERT_EQ(damaged, fx.asset_objects);
  config.endpoints.mojang_resources_url = "http://127.0.0.1:1/assets";
  auto r = minecraft::repair_client_files(config, settings, fetch);
  ASSERT_TRUE(r) << r.error();
  // The report counts the modpack's four files. Assets that could not be restored neither show up
  // in it nor turn the repair into a failure.
  EXPECT_EQ(minecraft::repair_report_json(*r), R"({"checked":4,"repaired":0,"removed":0})");
  EXPECT_LT(pauses().size(), fx.asset_objects) << "most objects are never tried";
}

TEST_F(LaunchPipeline, ObjectsTheStoreRefusesAreSkippedNotGivenUpOn) {
  install_fake_java(game());
  // A store that answers 404 for everything is reachable: each object is tried once, none stops the rest.
  config.endpoints.mojang_resources_url = fake.url("/refusing");
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  std::size_t asset_requests = 0;
  for (const auto& r : fake.requests()) asset_requests += r.path.starts_with("/refusing/");
  // Three unanswered objects in a row make the launcher give up, so more than three requests show
  // that refusals are not counted that way.
  EXPECT_GT(asset_requests, 3u);
  EXPECT_TRUE(shell.wait_for_event("game-exit", std::chrono::seconds(20)));
}

TEST(AssetStoreWatch, OnlyUnansweredObjectsInARowCount) {
  minecraft::AssetStoreWatch w;
  // The run of unanswered objects goes 1, then 0 at the HTTP 404, which is an answer, then 1 and
  // 2, then 0 at the empty text of a success. Three more in a row then reach the limit.
  for (const char* e : {"Ошибка загрузки a: refused", "HTTP 404 при загрузке b", "Ошибка загрузки c: refused",
                        "Ошибка загрузки d: refused", ""}) {
    w.record(e);
    EXPECT_FALSE(w.gave_up()) << e;
  }
  for (int i = 0; i < 3; ++i) w.record("Ошибка загрузки x: timed out");
  EXPECT_TRUE(w.gave_up());
}

TEST_F(LaunchPipeline, RunningGameAndBusyFolder) {
  install_fake_java(game());
  ::setenv("FAKE_JAVA_SLEEP", "3", 1);
  auto& shell = new_shell();
  // Calls the pipeline directly, because the launch helper would wait for the game to end. The
  // game sleeps 3 seconds, which leaves time for the second attempt.
  ASSERT_TRUE(minecraft::sync_and_launch(shell, config, settings, session, threads, fetch));
  ASSERT_TRUE(fs::exists(game() / "game.pid"));
  auto& second = new_shell();
  auto r = minecraft::sync_and_launch(second, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Игра уже запущена");
  EXPECT_TRUE(progress(second).empty());
  // The waits come before the check of game.pid, which is there while the game runs and has to be
  // gone once its exit and output have been told.
  EXPECT_TRUE(shell.wait_for_event("game-exit", std::chrono::seconds(20)));
  EXPECT_TRUE(shell.wait_for_event("game-log", std::chrono::seconds(20), 7));
  EXPECT_FALSE(fs::exists(game() / "game.pid"));
}

namespace {
std::vector<std::string> window_ops(const tools::RecordingShell& shell) {
  std::vector<std::string> out;
  for (const auto& c : shell.calls_of("window")) out.push_back(c.name);
  return out;
}
// Gives the exit codes as the text the event carried, so both the value and the number of exit
// events are checked.
std::vector<std::string> exits(const tools::RecordingShell& shell) {
  std::vector<std::string> out;
  for (const auto& c : shell.calls_of("event"))
    if (c.name == "game-exit") out.push_back(c.data);
  return out;
}
}  // namespace

TEST_F(LaunchPipeline, CloseOnLaunchHidesThenShowsTheWindow) {
  install_fake_java(game());
  settings.close_on_launch = true;
  ::setenv("FAKE_JAVA_SLEEP", "2", 1);
  auto& shell = new_shell();
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(minecraft::sync_and_launch(shell, config, settings, session, threads, fetch));
  // With this setting the call returns only after it has watched the new process for a while. The
  // game sleeps 2 seconds, longer than the 1.2 expected here at the least, so it is still running
  // when the window is hidden.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));
  EXPECT_EQ(window_ops(shell), std::vector<std::string>{"hide"});
  ASSERT_TRUE(shell.wait_for_event("game-exit", std::chrono::seconds(20)));
  ASSERT_TRUE(shell.wait_for_event("game-log", std::chrono::seconds(20), 7));
  threads.join();  // the exit waiter shows the window after its event
  EXPECT_EQ(window_ops(shell), (std::vector<std::string>{"hide", "unminimize", "show", "focus"}));
  EXPECT_EQ(exits(shell), std::vector<std::string>{"0"});
}

TEST_F(LaunchPipeline, CloseOnLaunchReportsAGameThatEndedAtOnce) {
  install_fake_java(game());
  settings.close_on_launch = true;
  ::setenv("FAKE_JAVA_SLEEP", "0", 1);
  // A pair is what the fake Java is told and the code expected for it. TERM is not an exit code,
  // and such an end is reported as -1.
  for (auto [code, text] : {std::pair{"1", "1"}, std::pair{"TERM", "-1"}}) {
    ::setenv("FAKE_JAVA_EXIT", code, 1);
    auto& shell = new_shell();
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fmt::format("Игра завершилась сразу после запуска (код {}). Подробности в отчёте о вылете", text));
    // Exactly one exit event is sent even though the call itself also returns the failure.
    EXPECT_EQ(exits(shell), std::vector<std::string>{text});
    EXPECT_FALSE(fs::exists(game() / "game.pid"));
    // The game ended before the moment the window would have been hidden, so there is nothing to
    // show again either.
    EXPECT_TRUE(window_ops(shell).empty());
    EXPECT_TRUE(shell.wait_for_event("game-log", std::chrono::seconds(20), 7));
  }
}

TEST_F(LaunchPipeline, NoWindowOperationsWithoutCloseOnLaunch) {
  install_fake_java(game());
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  EXPECT_TRUE(window_ops(shell).empty());
}

TEST_F(LaunchPipeline, NoProcessLinkBesideAJavaThePlayerNamed) {
  // The Java lies in a folder of its own outside the game folder, so anything the launch puts
  // beside it would land among the player's files.
  TempDir own;
  auto java = install_fake_java(own.path());
  settings.java_override = java.string();
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  // symlink_status looks at the link itself, so a link whose target is gone would be found too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(java.parent_path() / "Varnholt Brightmoor")));
  auto argv = *json::parse_document(read_text(game() / "fake-java-argv.json"));
  EXPECT_EQ(argv["argv0"], java.string());
}

TEST_F(LaunchPipeline, AgentDigestRules) {
  install_fake_java(game());
  struct Case {
    std::string name;
    std::function<void(json::Doc&)> edit;
    bool ok;
  } cases[] = {
      // Without a digest the agent is fetched only over https; the fake speaks plain http.
      {"no digest over http", [](json::Doc& a) { a["sha256"] = nullptr; }, false},
      // Digests compare byte for byte: upper case never matches, so the fetched jar is refused.
      {"upper-case digest", [](json::Doc& a) {
         auto s = a["sha256"].get<std::string>();
         for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         a["sha256"] = s;
       }, false},
  };
  const std::string original = fx.manifest;
  for (auto& c : cases) {
    // Parsed anew from the original text each time, so one case's edit does not reach the next.
    // The edit works on a reference into m, which is why the dump of m contains it.
    auto m = *json::parse_document(original);
    c.edit(m["authlibInjector"]);
    fx.manifest = json::dump_compact(m);
    fx.serve_manifest();
    auto& shell = new_shell();
    auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    EXPECT_FALSE(fs::exists(game() / "authlib-injector.jar")) << c.name;
  }
  // A jar that exists is kept without a digest.
  write_text(game() / "authlib-injector.jar", "player's own");
  auto m = *json::parse_document(original);
  m["authlibInjector"]["sha256"] = nullptr;
  fx.manifest = json::dump_compact(m);
  fx.serve_manifest();
  auto& shell = new_shell();
  // Success also shows that the jar was not fetched: without a digest a fetch over plain http is
  // refused, as the first case established.
  ASSERT_TRUE(launch(shell));
  EXPECT_EQ(read_text(game() / "authlib-injector.jar"), "player's own");
}

TEST_F(LaunchPipeline, AnAgentJarOnDiskIsCheckedAgainstItsDigestAtEveryLaunch) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  const std::string agent = "/files//authlib/authlib-injector-1.2.5.jar";
  // The intact case comes first because it relies on the jar of the launch above. Each damaged
  // case leaves the right jar behind again, so the next one starts from a good folder.
  const struct {
    const char* name;
    std::optional<std::string> on_disk;  // none: left as the last launch put it
    std::size_t requests;
  } cases[] = {
      {"intact", std::nullopt, 0},
      {"tampered", "tampered", 1},
      {"cut short", fx.agent_jar.substr(0, fx.agent_jar.size() / 2), 1},
  };
  for (const auto& c : cases) {
    if (c.on_disk) write_text(game() / "authlib-injector.jar", *c.on_disk);
    // Cleared each round, so that the count below covers this launch alone.
    fake.clear_log();
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell)) << c.name;
    EXPECT_EQ(fake.count(agent), c.requests) << c.name;
    EXPECT_EQ(read_text(game() / "authlib-injector.jar"), fx.agent_jar) << c.name;
  }
}

TEST_F(LaunchPipeline, ModpackProgressCountsTheFilesFetchedInManifestOrder) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  // The selected files, in manifest order.
  const std::vector<std::string> selected{"mods/Baubles-1.7.10-1.0.1.10.jar", "mods/OptiFine_1.7.10_HD_U_E7.jar",
                                          "config/forge.cfg", "shaderpacks/Sildurs Vibrant Shaders Lite.zip"};
  // The number told is the file's place among the selected ones, not a running count of downloads.
  // With files 2 and 4 damaged the reports are 2/4 and 4/4, at the same 87 and 96 percent as on a
  // first launch, and an undamaged folder gives none.
  const struct {
    std::vector<int> damaged;  // 1-based
    std::vector<Progress> reports;
  } cases[] = {
      {{2, 4}, {{"Загрузка сборки (2/4)...", 87}, {"Загрузка сборки (4/4)...", 96}}},
      {{1}, {{"Загрузка сборки (1/4)...", 82}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    for (int k : c.damaged) write_text(game() / selected[k - 1], "damaged");
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
    std::vector<Progress> reports;
    for (const auto& p : progress(shell))
      if (p.phase.starts_with("Загрузка сборки")) reports.push_back(p);
    EXPECT_EQ(reports, c.reports);
    for (const auto& path : selected) EXPECT_EQ(read_text(game() / path), fx.modpack_files[path]) << path;
  }
}

// The modpack's files are fetched while the assets still are (they share the connections), yet what the launch
// tells stays in phase order: every modpack count comes after the modpack's phase is announced.
TEST_F(LaunchPipeline, ModpackFilesOverlapTheAssetsButAreToldInTheirOwnPhase) {
  install_fake_java(game());
  std::string object;
  // Turns a path on disk into the address the fake serves it at. The loop does not stop at a
  // match, so the last asset in the list is the one used.
  for (const auto& f : fx.mojang_files)
    if (f.starts_with("assets/objects/")) object = "/assets/" + f.substr(std::string("assets/objects/").size());
  ASSERT_FALSE(object.empty());
  // Atomic because the reply handler sets it on the server's side while the test reads it from its
  // own thread.
  std::atomic<bool> overlapped = false;
  // One asset object answers only once a modpack file has been asked for (or after 5 s), then is refused.
  fake.on(object, [&](const FakeRequest&) {
    // At most 500 rounds of 10 ms, the 5 seconds named above. The bound lets a launcher that
    // fetches strictly in phases fail the check below instead of hanging the test.
    for (int i = 0; i < 500 && !overlapped; ++i) {
      for (const auto& r : fake.requests())
        if (r.path.starts_with("/files/mods/")) overlapped = true;
      if (!overlapped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Refusing the object does no harm to the launch, since objects that get an answer of 404 are
    // skipped.
    return testing_support::status_reply(404);
  });
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  EXPECT_TRUE(overlapped) << "no modpack file was asked for while an asset object was under way";
  const auto told = progress(shell);
  // The list's size stands for "not found" in the first two. The loop keeps the first modpack
  // count but the last asset report, which are the two that come closest to the announcement
  // between them.
  std::size_t phase = told.size(), first_count = told.size(), last_asset = 0;
  for (std::size_t i = 0; i < told.size(); ++i) {
    if (told[i].phase == "Синхронизация модов и конфигов...") phase = i;
    if (told[i].phase.starts_with("Загрузка сборки") && first_count == told.size()) first_count = i;
    if (told[i].phase.starts_with("Загрузка ресурсов игры")) last_asset = i;
  }
  ASSERT_LT(phase, told.size());
  EXPECT_LT(last_asset, phase);
  // The first count comes directly after the announcement, even though its file was asked for much
  // earlier, so finished files have to be held back until their phase is told.
  EXPECT_EQ(first_count, phase + 1);
  EXPECT_EQ(read_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar"), fx.modpack_files["mods/Baubles-1.7.10-1.0.1.10.jar"]);
}

TEST_F(LaunchPipeline, OneBadFileAmongManyFailsTheLaunchAndLeavesNothingTorn) {
  install_fake_java(game());
  auto m = *json::parse_document(fx.manifest);
  std::map<std::string, std::string> many;
  for (int i = 0; i < 40; ++i) {
    const std::string path = fmt::format("mods/many-{:02}.jar", i);
    // Every file has content of its own. The letters repeat after 26, so many-00 and many-26 both
    // consist of "a", but their lengths are 204800 and 204826 and their digests differ.
    many[path] = std::string(200 * 1024 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
    m["files"].push_back({{"path", path}, {"urlPath", path}, {"sha256", platform::sha256_hex(many[path])},
                          {"category", "mod"}});
    fake.serve_bytes("/files/" + path, many[path]);
  }
  fx.manifest = json::dump_compact(m);
  fx.serve_manifest();
  // Among the first transfers: one told to come back later, one that fails, one that streams slowly.
  auto busy = testing_support::status_reply(429);
  busy.headers.emplace_back("Retry-After", "2");
  // The script answers the first request with the 429 and the next with the file, so this one
  // succeeds on its second attempt.
  fake.script("/files/mods/many-00.jar", {testing_support::replies({busy}), testing_support::serve(many["mods/many-00.jar"])});
  fake.on("/files/mods/many-01.jar", [](const FakeRequest&) { return testing_support::status_reply(404); });
  // A second between chunks keeps this transfer under way when many-01 fails, which makes it the
  // one that is cut.
  fake.serve_bytes("/files/mods/many-02.jar", many["mods/many-02.jar"], {.chunk_delay = std::chrono::seconds(1)});

  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HTTP 404 при загрузке " + fake.url("/files/mods/many-01.jar"));
  for (const auto& e : fs::recursive_directory_iterator(game()))
    EXPECT_FALSE(e.path().string().ends_with(".part")) << e.path();
  // What comes before the failing file in the manifest is all there, as when the files came one by one; the
  // failing file and the cut one are not; the rest are whole or absent.
  for (const auto& [path, bytes] : fx.modpack_files)
    if (fs::exists(game() / path)) EXPECT_EQ(read_text(game() / path), bytes) << path;
  EXPECT_EQ(read_text(game() / "mods/many-00.jar"), many["mods/many-00.jar"]);
  // A single entry also shows that the 404 was not tried again, since a retry would have added a
  // pause.
  EXPECT_EQ(pauses(), std::vector<int>{2}) << "the 429 waits what Retry-After says";
  EXPECT_FALSE(fs::exists(game() / "mods/many-01.jar"));
  // The file was being received when the launch failed. It must not stand under its final name,
  // where it would pass for a finished one.
  EXPECT_FALSE(fs::exists(game() / "mods/many-02.jar"));
  std::size_t requested = 0;
  for (const auto& [path, bytes] : many) {
    requested += fake.count("/files/" + path) > 0;
    if (fs::exists(game() / path)) EXPECT_EQ(read_text(game() / path), bytes) << path;
  }
  EXPECT_LT(requested, many.size()) << "no file is started after the failure";
}

TEST_F(LaunchPipeline, MacOsBranchDockArgumentsOsxNativesAndIcon) {
  install_fake_java(game());
  config.os = platform::TargetOs::MacOs;
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  auto argv = *json::parse_document(read_text(game() / "fake-java-argv.json"));
  auto args = argv["args"].get<std::vector<std::string>>();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "-Xdock:name=Varnholt Brightmoor #1");
  // The two dock arguments come first, which also moves everything after them. The classpath is
  // therefore read at position 11 below, and that number holds only as long as the arguments
  // before it keep their count.
  EXPECT_EQ(args[1], "-Xdock:icon=" + (game() / "tools/game-dock-icon.icns").string());
  EXPECT_TRUE(fs::exists(game() / "tools/game-dock-icon.icns"));
  EXPECT_TRUE(fs::exists(game() / "versions/1.7.10/natives/liblwjgl.dylib"));
  EXPECT_FALSE(fs::exists(game() / "versions/1.7.10/natives/liblwjgl64.so"));
  const auto& cp = args[11];
  EXPECT_NE(cp.find("tv/twitch/twitch-platform/5.16/t.jar"), std::string::npos);
}

TEST_F(LaunchPipeline, ASecondLaunchOrRepairWhileOnePreparesIsRefusedAtOnce) {
  install_fake_java(game());
  // Holds the folder until the test ends, standing in for a launch that is still preparing.
  auto preparing = minecraft::FolderGuard::try_acquire(game());
  ASSERT_TRUE(preparing);
  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), minecraft::kFolderBusy);
  EXPECT_TRUE(progress(shell).empty());
  auto repair = minecraft::repair_client_files(config, settings);
  ASSERT_FALSE(repair);
  EXPECT_EQ(repair.error(), minecraft::kFolderBusy);
  // No request at all: both calls ask for the folder before they ask for the manifest.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(LaunchPipeline, AJavaThatCannotStart) {
  auto java = install_fake_java(game());
  // The file stays in place, so Java is found as usual and the failure comes only when the process
  // is started.
  fs::permissions(java, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::remove);
  auto& shell = new_shell();
  auto r = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось запустить процесс Minecraft: ")) << r.error();
  EXPECT_FALSE(fs::exists(game() / "game.pid"));
  // The last quiet report belongs after the start of the process, so a launch that fails there
  // stops at the one before it.
  EXPECT_EQ(progress(shell).back(), kQuiet[6]);
}

TEST_F(LaunchPipeline, RepairStopsAtAFailedDownloadAndRemovesNothing) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  for (const auto& [path, bytes] : fx.modpack_files) write_text(game() / path, "damaged");
  write_text(game() / "mods/Stale.jar", "old");
  // The served bytes no longer match the manifest's digest, so the download itself is what fails.
  // Its path must be named in the error.
  fake.serve_bytes("/files/config/forge.cfg", "not what the manifest says");
  auto r = minecraft::repair_client_files(config, settings);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("config/forge.cfg"), std::string::npos) << r.error();
  // The two files before it are repaired; no stale jar went.
  EXPECT_EQ(read_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar"), fx.modpack_files["mods/Baubles-1.7.10-1.0.1.10.jar"]);
  EXPECT_EQ(read_text(game() / "mods/OptiFine_1.7.10_HD_U_E7.jar"), fx.modpack_files["mods/OptiFine_1.7.10_HD_U_E7.jar"]);
  // Stale jars are removed only after the downloads have succeeded, so a failed repair does not
  // take files away from the player.
  EXPECT_TRUE(fs::exists(game() / "mods/Stale.jar"));
}

TEST_F(LaunchPipeline, RepairOfAFolderInStep) {
  install_fake_java(game());
  {
    auto& shell = new_shell();
    ASSERT_TRUE(launch(shell));
  }
  ASSERT_TRUE(fs::exists(game() / "tools/varnholt-splash.jar"));
  auto r = minecraft::repair_client_files(config, settings);
  ASSERT_TRUE(r) << r.error();
  // The splash jar is deleted by this repair, yet "removed" stays 0: that number covers the
  // modpack's files, not the launcher's own tools.
  EXPECT_EQ(minecraft::repair_report_json(*r), R"({"checked":4,"repaired":0,"removed":0})");
  EXPECT_FALSE(fs::exists(game() / "tools/varnholt-splash.jar"));
  // A saved empty choice switches the optional mods off: their files go.
  settings.enabled_optional_mods = std::vector<std::string>{};
  r = minecraft::repair_client_files(config, settings);
  ASSERT_TRUE(r) << r.error();
  // An empty list is a choice, unlike an unset one, which means the defaults. Two of the four
  // files belong to optional mods, so "checked" falls to 2 and those two are counted as removed.
  EXPECT_EQ(minecraft::repair_report_json(*r), R"({"checked":2,"repaired":0,"removed":2})");
  EXPECT_FALSE(fs::exists(game() / "mods/OptiFine_1.7.10_HD_U_E7.jar"));
  EXPECT_FALSE(fs::exists(game() / "shaderpacks/Sildurs Vibrant Shaders Lite.zip"));
}

TEST_F(LaunchPipeline, HostileRemotePathsAreRefusedAndNothingIsWrittenOutside) {
  install_fake_java(game());
  const std::string record_path = "/meta/v1/packages/x/1.7.10.json";
  // The record as the fixture serves it, fetched once through the fake.
  auto client = *net::HttpClient::create();
  // Read before the loop, because each case replaces what the fake serves at this address with an
  // edited record.
  auto original = *json::parse_document(client.send({.url = fake.url(record_path)})->body);
  struct Case {
    std::string name;
    std::function<void(json::Doc& record, json::Doc& manifest)> edit;
    std::string error_part;
  } cases[] = {
      {"library path", [](json::Doc& r, json::Doc&) { r["libraries"][0]["downloads"]["artifact"]["path"] = "../../../evil.jar"; },
       "Некорректный путь библиотеки"},
      {"native path", [](json::Doc& r, json::Doc&) {
         for (auto& lib : r["libraries"])
           if (lib.contains("natives")) lib["downloads"]["classifiers"]["natives-linux"]["path"] = "/tmp/evil.jar";
       }, "Некорректный путь библиотеки"},
      {"asset index id", [](json::Doc& r, json::Doc&) { r["assetIndex"]["id"] = "../../evil"; }, "индекса ассетов"},
      {"minecraft version", [](json::Doc&, json::Doc& m) { m["minecraftVersion"] = "../evil"; }, "версия Minecraft"},
  };
  const std::string manifest_text = fx.manifest;
  for (auto& c : cases) {
    // Removes any version record kept by an earlier round; with one on disk, the edited record
    // might not be fetched and the case would test nothing.
    fs::remove_all(game() / "versions");
    auto r = original;
    auto m = *json::parse_document(manifest_text);
    // Both documents are copies made for this round and both are served again, so each case has
    // exactly one hostile value.
    c.edit(r, m);
    fake.serve_bytes(record_path, json::dump_compact(r));
    fx.manifest = json::dump_compact(m);
    fx.serve_manifest();
    auto& shell = new_shell();
    auto result = minecraft::sync_and_launch(shell, config, settings, session, threads, fetch);
    ASSERT_FALSE(result) << c.name;
    EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
    EXPECT_FALSE(fs::exists(tmp / "evil.jar")) << c.name;
    EXPECT_FALSE(fs::exists("/tmp/evil.jar")) << c.name;
    EXPECT_FALSE(fs::exists(tmp / "evil.json")) << c.name;
    EXPECT_FALSE(fs::exists(tmp / "evil")) << c.name;
  }
}

TEST_F(LaunchPipeline, RelativeGameFolderIsMadeAbsoluteOnce) {
  install_fake_java(game());
  // Has to live through the launch, because the relative name below is resolved against the
  // current directory.
  testing_support::ScopedCurrentDir in_tmp(tmp.path());
  settings.game_dir = "g-pipe";
  auto& shell = new_shell();
  ASSERT_TRUE(launch(shell));
  auto argv = *json::parse_document(read_text(game() / "fake-java-argv.json"));
  auto args = argv["args"].get<std::vector<std::string>>();
  auto at = std::find(args.begin(), args.end(), "--gameDir");
  ASSERT_NE(at, args.end());
  // Canonical, as the temporary folder may itself be reached through a link, while the current
  // directory is reported with links resolved.
  EXPECT_EQ(*(at + 1), fs::canonical(game()).string());
  // The game runs inside its own folder. A --gameDir still written as "g-pipe" would from there
  // mean g-pipe/g-pipe, which is why the path has to be made absolute beforehand.
  EXPECT_EQ(argv["cwd"], fs::canonical(game()).string());
}
