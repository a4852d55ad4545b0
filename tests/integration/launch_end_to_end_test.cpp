// The launch, the repair and the optional-mods listing end to end: the headless runner against the loopback
// fixture, with an empty game folder, a pre-provisioned fake java and a session record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "fakes/game_fixture.hpp"
#include "json/strict.hpp"
#include "minecraft/files/libraries.hpp"
#include "platform/process.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The runner's standard output, both as raw text and as the JSON documents found in it. Event
// lines have "event" and "payload", command answers have "command"; the helpers select by those
// keys and keep the output order.
struct RunnerOutput {
  std::vector<json::Doc> lines;
  std::string raw;

  std::vector<json::Doc> events(std::string_view name) const {
    std::vector<json::Doc> out;
    for (const auto& l : lines)
      if (l.contains("event") && l["event"] == name) out.push_back(l["payload"]);
    return out;
  }
  // Gives the first answer to that command, or nullopt, so a test should check the result before
  // reading from it.
  std::optional<json::Doc> answer(std::string_view command) const {
    for (const auto& l : lines)
      if (l.contains("command") && l["command"] == command) return l;
    return std::nullopt;
  }
  std::vector<std::pair<std::string, int>> progress() const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& p : events("launch-progress")) out.emplace_back(p["phase"].get<std::string>(), p["percent"].get<int>());
    return out;
  }
};

// Prepares the environment and state.json that the runner reads. The environment is set in the
// test process because the runner and the fake java inherit it. Several expectations below come
// from here: exit code 3, -Xms1024M from ram_mb, and the --server and --port arguments from
// auto_connect.
class LaunchEndToEnd : public ::testing::Test {
 public:
  LaunchEndToEnd() : fx(fake) {
    ::setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    ::setenv("FAKE_JAVA_SLEEP", "0.5", 1);
    ::setenv("FAKE_JAVA_EXIT", "3", 1);
    state::PersistedState st;
    st.settings.game_dir = game().string();
    st.settings.ram_mb = 1024;
    st.settings.mc_auth_url = fx.mc_auth_url();
    st.settings.auto_connect = true;
    st.settings.close_on_launch = false;
    write_text(tmp / "config/varnholt-minecraft/state.json", state::state_file_text(st));
  }

  fs::path game() const { return tmp / "g-e2e"; }

  // Feeds the script to the runner as its standard input and returns what it printed. "exec"
  // replaces the shell with the runner, so the process being waited for is the runner itself. The
  // single quotes keep paths with spaces whole but would break on a path holding a quote.
  RunnerOutput run(const std::string& script) {
    write_text(tmp / "script.txt", script);
    std::string cmd = std::string("exec '") + LAUNCHER_CMD_BINARY + "'";
    for (const auto& f : fx.endpoint_flags()) cmd += " '" + f + "'";
    cmd += " - < '" + (tmp / "script.txt").string() + "'";
    auto r = platform::run_capture({"/bin/sh", "-c", cmd}, std::chrono::seconds(180));
    RunnerOutput out;
    if (!r) {
      // ASSERT macros need a void function, so the failure is noted here and the caller goes on
      // with an empty output.
      ADD_FAILURE() << r.error();
      return out;
    }
    out.raw = r->out;
    std::size_t start = 0;
    // Only text ended by a line feed is taken as a line. A line that is not JSON is skipped here
    // but stays in raw, where the token search still sees it.
    for (std::size_t nl; (nl = r->out.find('\n', start)) != std::string::npos; start = nl + 1) {
      auto line = json::parse_document(std::string_view(r->out).substr(start, nl - start));
      if (line) out.lines.push_back(*line);
    }
    return out;
  }

  // The wait and the pause keep the script going past the end of the game, so that game-exit and
  // the last log lines are in the output.
  std::string launch_script() const {
    return "launch_game {\"session\":" + fx.session_json() + "}\n:wait game-exit 60\n:sleep 500\n";
  }

  // fx is built on fake, so fake must be declared before it.
  TempDir tmp;
  HttpFake fake;
  GameFixture fx;
};

// Builds the whole command line, which the test compares element by element, so order counts as
// much as content. The class path runs from the splash jar through the Forge libraries in table
// order and three further libraries to the game's own jar, which comes last.
std::vector<std::string> expected_arguments(const fs::path& g, const std::string& base, const std::string& token,
                                            const std::string& uuid) {
  std::string cp = (g / "tools/varnholt-splash.jar").string();
  for (const auto& row : minecraft::forge_libraries())
    cp += ":" + (g / "libraries" / *minecraft::maven_coords_to_path(row.coords)).string();
  for (auto lib : {"com/mojang/netty/1.6/netty-1.6.jar", "org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar",
                   "org/lwjgl/lwjgl/lwjgl_util/2.9.1/lwjgl_util-2.9.1.jar"})
    cp += ":" + (g / "libraries" / lib).string();
  cp += ":" + (g / "versions/1.7.10/1.7.10.jar").string();
  return {"-Dsun.java2d.metal=false",
          "-Dsun.java2d.opengl=false",
          "-Xms1024M",
          "-Xmx2048M",
          "-XX:+UseG1GC",
          "-Dfile.encoding=UTF-8",
          "-Djava.library.path=" + (g / "versions/1.7.10/natives").string(),
          "-javaagent:" + (g / "authlib-injector.jar").string() + "=" + base + "/authserver",
          "-cp",
          cp,
          "net.minecraft.launchwrapper.Launch",
          "--username", "Tester",
          "--version", "1.7.10-Forge",
          "--gameDir", g.string(),
          "--assetsDir", (g / "assets").string(),
          "--assetIndex", "1.7.10",
          "--uuid", uuid,
          "--accessToken", token,
          "--userType", "mojang",
          "--userProperties", "{}",
          "--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker",
          "--server", "127.0.0.1",
          "--port", "25566"};
}

// The progress of a launch that has nothing to download. The first launch is expected to show the
// same steps with the download steps put in between.
const auto& kQuiet = kQuietLaunchProgress;

}  // namespace

TEST_F(LaunchEndToEnd, FirstAndSecondLaunchThroughTheRunner) {
  install_fake_java(game());
  auto first = run(launch_script());
  auto answer = first.answer("launch_game");
  ASSERT_TRUE(answer) << first.raw;
  EXPECT_EQ(json::dump_compact(*answer), R"({"command":"launch_game","ok":true,"value":null})");

  // Five quiet steps come first, then three for the resources, quiet step 5, four for the modpack
  // and quiet steps 6 and 7, 15 in all. The 60 resources are reported at every 25th file from the
  // first (1, 26, 51), the four modpack files one by one.
  std::vector<std::pair<std::string, int>> expected(kQuiet.begin(), kQuiet.begin() + 5);
  expected.insert(expected.end(), {{"Загрузка ресурсов игры (1/60)...", 60},
                                   {"Загрузка ресурсов игры (26/60)...", 66},
                                   {"Загрузка ресурсов игры (51/60)...", 72},
                                   kQuiet[5],
                                   {"Загрузка сборки (1/4)...", 82},
                                   {"Загрузка сборки (2/4)...", 87},
                                   {"Загрузка сборки (3/4)...", 91},
                                   {"Загрузка сборки (4/4)...", 96},
                                   kQuiet[6],
                                   kQuiet[7]});
  EXPECT_EQ(first.progress(), expected);

  // The game's command line, working folder and process name.
  auto argv = *json::parse_document(read_text(game() / "fake-java-argv.json"));
  EXPECT_EQ(argv["args"].get<std::vector<std::string>>(), expected_arguments(game(), fake.base_url(), fx.token, fx.uuid));
  EXPECT_EQ(argv["cwd"], game().string());
  EXPECT_EQ(argv["argv0"], (game() / "runtime/jre8/fake-jre/bin/Varnholt Brightmoor").string());
  // The runner's own input is the script, so a game that shared it could swallow the commands that
  // follow.
  EXPECT_EQ(argv["stdin_eof"], true);
  // The launch's connections stay with the launcher: the game inherits no socket.
  EXPECT_EQ(argv["inherited_sockets"], 0);

  // game.pid named the game while it ran, and is gone after its end.
  auto seen = *json::parse_document(read_text(game() / "fake-java-pid-seen.json"));
  // The file holds the bare decimal number: a trailing line feed would fail this comparison.
  EXPECT_EQ(seen["game_pid_file"], std::to_string(seen["pid"].get<int>()));
  EXPECT_FALSE(fs::exists(game() / "game.pid"));

  // Output: every line to the end (a bad byte stops nothing), the token masked, stderr prefixed in events only.
  const std::string masked = "(Session ID is token:***:" + fx.uuid + ")";
  // Lines from the game's two output streams may interleave differently from run to run, so
  // multisets are compared: order is ignored, but a lost or doubled line still shows. EF BF BD is
  // U+FFFD in UTF-8, the replacement for a byte that is not valid text.
  std::multiset<std::string> log_lines, expected_log{"line one", "Привет", masked, "tail",
                                                      "err one", "bad \xEF\xBF\xBD\xEF\xBF\xBD", "after"};
  std::string log = read_text(game() / "launcher-game.log");
  std::size_t start = 0;
  for (std::size_t nl; (nl = log.find('\n', start)) != std::string::npos; start = nl + 1)
    log_lines.insert(log.substr(start, nl - start));
  // start stops just after the last line feed, so it equals the size only if nothing follows that
  // line feed.
  EXPECT_EQ(start, log.size()) << "every line ends with a line feed";
  EXPECT_EQ(log_lines, expected_log);
  std::multiset<std::string> events, expected_events{"line one", "Привет", masked, "tail", "[stderr] err one",
                                                     "[stderr] bad \xEF\xBF\xBD\xEF\xBF\xBD", "[stderr] after"};
  for (const auto& e : first.events("game-log")) events.insert(e.get<std::string>());
  EXPECT_EQ(events, expected_events);
  auto exits = first.events("game-exit");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0], 3);
  // The game does get the real token on its command line, as checked above, but neither the
  // runner's output nor the log may show it.
  EXPECT_EQ(first.raw.find(fx.token), std::string::npos);
  EXPECT_EQ(log.find(fx.token), std::string::npos);
  // This path is beside the game folder, not in it: the launch must not write there.
  EXPECT_FALSE(fs::exists(tmp / "outside.txt"));

  // The second launch repeats every check and fetches nothing but the modpack manifest.
  fake.clear_log();
  auto second = run(launch_script());
  // Equality with the quiet list means that not one resource or modpack step was reported.
  EXPECT_EQ(second.progress(), kQuiet);
  std::vector<std::string> paths;
  for (const auto& r : fake.requests()) paths.push_back(r.path);
  EXPECT_EQ(paths, std::vector<std::string>{"/api/launcher/manifest"});
  EXPECT_EQ(second.events("game-exit").size(), 1u);
  // The log holds the second run only.
  std::string log2 = read_text(game() / "launcher-game.log");
  // The game prints seven lines per run, so a log that was appended to would have 14.
  EXPECT_EQ(std::count(log2.begin(), log2.end(), '\n'), 7);
}

TEST_F(LaunchEndToEnd, RepairAndOptionalModsAgainstTheSameFakes) {
  install_fake_java(game());
  // This launch only fills the game folder, so that the damage below is done to a complete
  // installation.
  run(launch_script());
  write_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar", "damaged");
  fs::remove(game() / "config/forge.cfg");
  write_text(game() / "mods/Players-own.jar", "player");
  write_text(game() / "mods/Keep.JAR", "player");
  write_text(game() / "shaderpacks/Mine.zip", "player");
  // A damaged library is fetched again by the repair too (Mojang publishes its SHA-1).
  write_text(game() / "libraries/com/mojang/netty/1.6/netty-1.6.jar", "damaged");
  auto out = run("repair_client {}\nget_optional_mods {}\n");
  auto repair = out.answer("repair_client");
  ASSERT_TRUE(repair) << out.raw;
  // Four modpack files are checked. The two repaired are the damaged Baubles jar and the missing
  // forge.cfg, and the one removed is Players-own.jar. The netty library is fetched again too but
  // is not part of these counts.
  EXPECT_EQ(json::dump_compact((*repair)["value"]), R"({"checked":4,"repaired":2,"removed":1})");
  EXPECT_EQ(read_text(game() / "mods/Baubles-1.7.10-1.0.1.10.jar"), fx.modpack_files["mods/Baubles-1.7.10-1.0.1.10.jar"]);
  EXPECT_FALSE(fs::exists(game() / "mods/Players-own.jar"));
  // The removal goes by the lower-case ".jar" ending, so this file stays, as does the one in
  // shaderpacks.
  EXPECT_TRUE(fs::exists(game() / "mods/Keep.JAR"));
  EXPECT_TRUE(fs::exists(game() / "shaderpacks/Mine.zip"));
  // The launch puts this jar first on the class path, but after a repair it must not be on disk.
  EXPECT_FALSE(fs::exists(game() / "tools/varnholt-splash.jar"));
  EXPECT_NE(read_text(game() / "libraries/com/mojang/netty/1.6/netty-1.6.jar"), "damaged");
  EXPECT_TRUE(out.events("launch-progress").empty());

  auto mods = out.answer("get_optional_mods");
  ASSERT_TRUE(mods);
  // The whole text is compared, so key order counts, and empty fields must be present as "" or []
  // rather than left out.
  EXPECT_EQ(json::dump_compact((*mods)["value"]),
            R"([{"id":"optifine","name":"OptiFine","version":"HD_U_E7","category":"graphics","description":"Оптимизация",)"
            R"("defaultEnabled":true,"conflictsWith":[],"files":["mods/OptiFine_1.7.10_HD_U_E7.jar"]},)"
            R"({"id":"shaders-mod","name":"ShadersMod","version":"","category":"","description":"","defaultEnabled":false,)"
            R"("conflictsWith":["optifine"],"files":[]},)"
            R"({"id":"journeymap","name":"JourneyMap","version":"","category":"","description":"","defaultEnabled":false,)"
            R"("conflictsWith":[],"files":[]}])");

  fx.serve_manifest_status(404);
  // Both commands run in one script, so the second answer also shows that a failed command does
  // not end the runner. Each command words the same 404 in its own way.
  auto failed = run("get_optional_mods {}\nrepair_client {}\n");
  EXPECT_EQ((*failed.answer("get_optional_mods"))["error"], "Ошибка получения списка модов (HTTP 404)");
  EXPECT_EQ((*failed.answer("repair_client"))["error"],
            "Ошибка манифеста сборки: HTTP status client error (404 Not Found) for url (" + fake.base_url() +
                "/api/launcher/manifest)");
}
