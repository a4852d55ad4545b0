// sync_discord_presence through the real command table, with the stand-in endpoint in $XDG_RUNTIME_DIR, as a new
// user would check it with the headless runner (which ends with the exit run event, as the window's close does).
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/config.hpp"
#include "fakes/ipc_fake.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::IpcFake;
using testing_support::TempDir;

// Each test runs presence commands in a private set of runtime and temporary folders, so a client
// on the machine itself is not reached. With a fake listening on discord-ipc-0, the frames it
// received are compared one by one; without it, the commands must still succeed. Every command
// answers null either way, so the frames are the only sign of what was shown.
struct Desktop {
  TempDir dir;
  // Must stay below dir: members are initialised in declaration order, and this one reads dir.
  testing_support::RunnerOptions options{dir / "config", dir / "data", {}, {}};
  Desktop() {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "tmp");
    auto tmp = (dir / "tmp").string();
    options.env = {"XDG_RUNTIME_DIR=" + (dir / "run").string(), "TMPDIR=" + tmp, "TMP=" + tmp, "TEMP=" + tmp};
  }
};

// Returns void because ASSERT needs that. A failed ASSERT leaves only this helper, so callers
// check sizes again before indexing.
void expect_null_answers(const testing_support::RunnerResult& r, std::size_t count) {
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto answers = r.answers();
  ASSERT_EQ(answers.size(), count);
  for (const auto& a : answers) EXPECT_EQ(json::dump_compact(a["value"]), "null") << json::dump_compact(a);
}

TEST(RunnerPresence, ShownWhileActiveClearedWhenInactiveAndAtExit) {
  Desktop d;
  // Created before the runner starts, so that the socket is there for the first command.
  IpcFake fake(d.dir / "run" / "discord-ipc-0");
  auto r = testing_support::run_runner(d.options,
                                       R"(sync_discord_presence {"active":true,"nickname":"Steve","playersOnline":3,"playersMax":30})"
                                       "\n"
                                       R"(sync_discord_presence {"active":false})"
                                       "\n"
                                       R"(sync_discord_presence {"active":true,"nickname":"Steve"})"
                                       "\n");
  expect_null_answers(r, 3);
  // Connections count from 0, so this waits for the second to close; reading the frames sooner
  // could miss the last clear.
  ASSERT_TRUE(fake.wait_closed(1));
  auto frames = fake.frames();
  // Two connections of three frames each: handshake, activity, clear.
  ASSERT_EQ(frames.size(), 6u);
  const std::string web = "https://" + app::built_in_endpoints().game_server_host;
  // Connection 0: handshake, the activity, the clear; then it is closed.
  EXPECT_EQ(frames[0].opcode, 0u);
  auto shown = frames[1].json()["args"];
  auto pid = shown["pid"];
  EXPECT_NE(pid, ::getpid()) << "the runner's own pid";
  EXPECT_EQ(shown["activity"]["details"], "Играет на Varnholt Brightmoor #1");
  EXPECT_EQ(shown["activity"]["state"], "Онлайн 3/30 · Steve");
  EXPECT_EQ(shown["activity"]["buttons"][0]["url"], web + "/map/");
  EXPECT_EQ(shown["activity"]["assets"]["large_image"], web + "/yggdrasil/textures/icon/brightmoor.png");
  EXPECT_TRUE(shown["activity"]["timestamps"]["start"].is_number_integer());
  // A clear names the pid and carries no activity key at all.
  EXPECT_EQ(frames[2].json()["args"], (json::Value{{"pid", pid}}));
  EXPECT_TRUE(fake.closed(0));
  // Connection 1: a new session, cleared by the exit run event.
  EXPECT_EQ(frames[3].connection, 1);
  EXPECT_EQ(frames[3].opcode, 0u);
  // Without player counts the text falls back to the nickname alone.
  EXPECT_EQ(frames[4].json()["args"]["activity"]["state"], "Игрок: Steve");
  EXPECT_EQ(frames[5].json()["args"], (json::Value{{"pid", pid}}));
}

TEST(RunnerPresence, NoClientAnswersNull) {
  Desktop d;
  // No fake is created here: a missing client is no error, and the exit code stays 0.
  auto r = testing_support::run_runner(d.options, R"(sync_discord_presence {"active":true,"nickname":"Steve"})"
                                                  "\n"
                                                  R"(sync_discord_presence {"active":false})"
                                                  "\n");
  expect_null_answers(r, 2);
}

}  // namespace
