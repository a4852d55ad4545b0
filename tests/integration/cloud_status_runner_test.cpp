// Cloud backup and server status through the real command table, as a new user would check them with the
// headless runner against the fakes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fakes/cloud_fake.hpp"
#include "fakes/slp_fake.hpp"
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
