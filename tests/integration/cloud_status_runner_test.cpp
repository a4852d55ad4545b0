// Cloud backup and server status through the real command table, as a new user would check them with the
// headless runner against the fakes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "fakes/cloud_fake.hpp"
#include "fakes/slp_fake.hpp"
#include "platform/digest.hpp"
#include "state/settings.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;

namespace {

// One user's folders, fakes and saved login. The member order matters: cloud is built on auth, and
// options and game are built from dir. The token in state.json is the one auth was told to accept,
// so a command needs no login first.
struct Player {
  testing_support::TempDir dir;
  testing_support::AuthFake auth;
  testing_support::CloudFake cloud{auth};
  testing_support::RunnerOptions options{dir / "config", dir / "data", {}, {}};
  fs::path game = dir / "game";

  Player() {
    auth.accept_access_token("access-0");
    state::PersistedState st;
    st.settings.game_dir = game.string();
    st.settings.mc_auth_url = auth.launcher_url();
    st.tokens = {"access-0", "refresh-0", std::nullopt};
    write_text(dir / "config/varnholt-minecraft/state.json", state::state_file_text(st));
    // The host is set here and the port comes from the status answer, so together they lead the
    // ping to a SlpFake.
    options.flags = {"--endpoint", "auth_api_url=" + auth.api_url(), "--endpoint", "game_server_host=127.0.0.1"};
  }
  json::Doc answer(const std::string& command) {
    auto r = testing_support::run_runner(options, command + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto answers = r.answers();
    // With no answer or several, the empty document makes the caller's check of "ok" fail instead
    // of indexing a missing element.
    return answers.size() == 1 ? answers[0] : json::Doc();
  }
};

TEST(CloudStatusRunner, CloudBackupAndRestoreRoundTrip) {
  Player p;
  write_text(p.game / "options.txt", "fov:0.5\n");
  write_text(p.game / "journeymap/data/mp/Brightmoor~1/waypoints/home.json", R"({"name":"дом"})");
  auto up = p.answer("backup_cloud_profile");
  ASSERT_EQ(up["ok"], true) << up.dump();
  EXPECT_EQ(up["value"]["waypointCount"], 1);
  EXPECT_EQ(p.answer("get_cloud_backup_meta")["value"]["exists"], true);

  // With the whole folder gone, the files read below can come only from the backup.
  fs::remove_all(p.game);
  auto back = p.answer("restore_cloud_profile");
  ASSERT_EQ(back["ok"], true) << back.dump();
  // Two files are options.txt and the one waypoint. Doubled braces are fmt's escape for single
  // ones.
  EXPECT_EQ(json::dump_compact(back["value"]),
            fmt::format(R"({{"restoredFiles":2,"updatedAt":"{}","waypointCount":1}})",
                        testing_support::CloudFake::kUpdatedAt));
  EXPECT_EQ(read_text(p.game / "options.txt"), "fov:0.5\n");
  EXPECT_EQ(read_text(p.game / "journeymap/data/mp/Brightmoor~1/waypoints/home.json"), R"({"name":"дом"})");
}

// Every ".tmp-" name below `dir`, relative to it.
std::vector<std::string> temporaries_below(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".tmp-") != std::string::npos)
      out.push_back(it->path().lexically_relative(dir).string());
  return out;
}

// Restores killed at random moments, by runners that overlap as two launchers may: what a killed write left in
// a folder is gone after the next restore writes there, and no restore takes a live writer's temporary.
TEST(CloudStatusRunner, TemporariesOfKilledRestoresAreGoneAfterTheNextRestore) {
  Player p;
  nlohmann::json files = nlohmann::json::object();
  files["options.txt"] = platform::base64_encode(std::string(4000, 'o'));
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 3; ++i)
      files[fmt::format("journeymap/data/mp/srv{}/waypoints/w{}.json", s, i)] =
          platform::base64_encode(std::string(2000, static_cast<char>('a' + i)));
  p.cloud.set_record({{"exists", true}, {"files", files}, {"updatedAt", "t"}});
  const std::size_t all = files.size();

  // Kills fall within the time of one whole run, so on a fast disk as on a slow one most of them meet a
  // write (each is synced, so a write is most of a restore's time); the script goes on far longer.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(p.answer("restore_cloud_profile")["value"]["restoredFiles"], all);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::string script = "get_launcher_state\n";
  for (int i = 0; i < 20; ++i) script += "restore_cloud_profile\n";
  write_text(p.dir / "restores.txt", script);

  constexpr int kThreads = 4, kKillsEach = 15;
  std::vector<std::thread> threads;
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  std::atomic<std::size_t> seen{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(77u + static_cast<unsigned>(t));
      std::uniform_int_distribution<long> pause(0, span.count());
      for (int i = 0; i < kKillsEach; ++i) {
        auto output = testing_support::kill_runner(p.options, p.dir / "restores.txt", "",
                                                   std::chrono::microseconds(pause(rng)));
        seen += temporaries_below(p.game).size();
        // Every restore that answered before the kill wrote every file.
        for (auto text : testing_support::complete_lines(output)) {
          auto line = json::parse_document(text);
          if (line && (*line)["command"] == "get_launcher_state") continue;
          if (!line || (*line)["ok"] != true || (*line)["value"]["restoredFiles"] != all) {
            std::lock_guard g(failures_mutex);
            failures.push_back(std::string(text));
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(seen.load(), 0u) << "no kill fell inside a write: the test would check nothing";

  auto back = p.answer("restore_cloud_profile");
  ASSERT_EQ(back["ok"], true) << back.dump();
  EXPECT_EQ(back["value"]["restoredFiles"], all);
  EXPECT_EQ(temporaries_below(p.game), std::vector<std::string>{});
}

TEST(CloudStatusRunner, ServerStatusWithAndWithoutAPing) {
  Player p;
  testing_support::SlpFake game;
  // Taken while game is already listening, so the two ports differ.
  const std::uint16_t refused = testing_support::SlpFake::refusing_port();
  p.auth.launcher().script(
      "/api/launcher/status",
      {testing_support::replies({testing_support::json_reply(fmt::format(
           R"({{"online":true,"port":{},"players":{{"online":1,"max":30}}}})", game.port()))}),
       testing_support::replies({testing_support::json_reply(
           fmt::format(R"({{"online":true,"port":{},"latencyMs":9}})", refused))})});
  auto up = p.answer("get_server_status");
  ASSERT_EQ(up["ok"], true) << up.dump();
  // The measured time varies, and a loopback exchange can take under a millisecond, so the check
  // asks only for at least 1.
  EXPECT_GE(up["value"]["latencyMs"].get<std::uint64_t>(), 1u);
  EXPECT_EQ(game.handshakes().size(), 1u);

  auto down = p.answer("get_server_status");
  ASSERT_EQ(down["ok"], true) << down.dump();
  // The second answer carries latencyMs 9, yet a refused ping must leave the field out: only a
  // measured value may be shown.
  EXPECT_FALSE(down["value"].contains("latencyMs"));
}

}  // namespace
