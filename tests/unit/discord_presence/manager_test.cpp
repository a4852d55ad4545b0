// The presence manager against the stand-in endpoint: what is sent when, the start time, reconnection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <regex>

#include "discord_presence/activity.hpp"
#include "discord_presence/ipc.hpp"
#include "discord_presence/manager.hpp"
#include "fakes/ipc_fake.hpp"
#include "support/temp_dir.hpp"

namespace discord_presence {
namespace {

using namespace std::chrono_literals;
using testing_support::IpcAnswer;
using testing_support::IpcFake;
using testing_support::IpcFrame;

constexpr const char* kWeb = "https://brightmoor.varnholt.example";

// An empty nickname counts as absent, but two spaces count as a name and are shown untrimmed. The
// online/max pair is used when both are present and max is above zero, so max 0 falls through to
// the nickname line just as a missing max does. Online may exceed max: 35 of 30 is printed as it
// stands.
TEST(PresenceText, FirstRuleThatApplies) {
  struct Case {
    std::optional<std::string> nickname;
    std::optional<std::uint32_t> online, max;
    const char* text;
  };
  const Case cases[] = {
      {"Steve", 3, 30, "Онлайн 3/30 · Steve"},
      {std::nullopt, 3, 30, "Онлайн 3/30"},
      {"", 3, 30, "Онлайн 3/30"},
      {"Steve", 35, 30, "Онлайн 35/30 · Steve"},
      {"Steve", 3, 0, "Игрок: Steve"},
      {"Steve", 3, std::nullopt, "Игрок: Steve"},
      {"  ", std::nullopt, std::nullopt, "Игрок:   "},
      {std::nullopt, 3, std::nullopt, "Minecraft 1.7.10 · Приватный сервер"},
      {"", std::nullopt, 30, "Minecraft 1.7.10 · Приватный сервер"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(presence_state_text(c.nickname, c.online, c.max), c.text)
        << c.nickname.value_or("(none)") << " " << c.online.value_or(999) << "/" << c.max.value_or(999);
}

TEST(PresenceText, ActivityAsSent) {
  // The comparison is on dumped text, so it fixes the key order (sorted) and the compact spacing
  // as well as the values.
  EXPECT_EQ(json::dump_compact(build_activity(kWeb, "Онлайн 3/30 · Steve", 1767225600)),
            R"({"assets":{"large_image":"https://brightmoor.varnholt.example/yggdrasil/textures/icon/brightmoor.png",)"
            R"("large_text":"Varnholt Brightmoor #1"},"buttons":[{"label":"Карта мира",)"
            R"("url":"https://brightmoor.varnholt.example/map/"},{"label":"Портал сервера",)"
            R"("url":"https://brightmoor.varnholt.example"}],"details":"Играет на Varnholt Brightmoor #1",)"
            R"("state":"Онлайн 3/30 · Steve","timestamps":{"start":1767225600},"type":0})");
}

// A manager whose only candidate folder is a temporary runtime folder, with a clock the test sets.
struct Presence : ::testing::Test {
  // The order of these members matters: settings() runs in the initializer of manager and reads
  // root and clock, so both must be declared, and thus built, before it.
  testing_support::TempDir root;
  // Shared, because the manager's clock function holds its own copy of the pointer; advancing the
  // number here changes what the manager reads next.
  std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(1'767'225'600);
  std::filesystem::path socket_path = root / "run" / "discord-ipc-0";
  DiscordPresenceManager manager{settings()};

  // Runs once for the fixture's manager and again in the poisoned-lock test; create_directories
  // accepts folders that already exist, so the second call is harmless.
  PresenceSettings settings() {
    std::filesystem::create_directories(root / "run");
    std::filesystem::create_directories(root / "fallback");
    PresenceSettings s;
    s.ipc.client_id = "1234567890123456789";
    // Answers for one variable and reports the others as unset, so the environment of the machine
    // running the tests cannot add a candidate folder.
    s.ipc.env = [run = (root / "run").string()](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_RUNTIME_DIR") return run;
      return std::nullopt;
    };
    s.ipc.fallback_folder = root / "fallback";
    s.ipc.deadline = 300ms;
    s.web_address = kWeb;
    s.now_seconds = [c = clock] { return c->load(); };
    return s;
  }
  void show(std::optional<std::string> nickname = "Steve", std::optional<std::uint32_t> online = 3,
            std::optional<std::uint32_t> max = 30) {
    manager.sync(true, nickname, online, max);
  }
  void clear() { manager.sync(false, std::nullopt, std::nullopt, std::nullopt); }
};

// Opcode 0 with the client id and version 1. The JSON is 41 bytes long, which the first test
// checks separately from the framed bytes.
const std::string kHandshake = encode_frame(0, R"({"client_id":"1234567890123456789","v":1})");

json::Value activity_of(const IpcFrame& f) { return f.json()["args"]["activity"]; }

// Frames are numbered across connections: 0 and 1 are the handshake and first activity, 2 the
// update, 3 the clear, then 4 and 5 a handshake and activity on the second connection.
TEST_F(Presence, ShowsThenKeepsOneConnectionAndTheStartTimeThenClears) {
  IpcFake fake(socket_path);
  show();
  ASSERT_TRUE(fake.wait_for_frames(2));
  auto frames = fake.frames();
  EXPECT_EQ(frames[0].bytes, kHandshake);
  EXPECT_EQ(frames[0].payload.size(), 41u);
  auto set = frames[1].json();
  EXPECT_EQ(frames[1].opcode, kOpFrame);
  EXPECT_EQ(set["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(set["args"]["pid"], ::getpid());
  EXPECT_EQ(set["args"]["activity"], build_activity(kWeb, "Онлайн 3/30 · Steve", 1'767'225'600));
  EXPECT_TRUE(std::regex_match(set["nonce"].get<std::string>(), std::regex("vh-mc-[0-9]{19}")));

  *clock += 45;
  show("Steve", 4, 30);
  ASSERT_TRUE(fake.wait_for_frames(3));
  frames = fake.frames();
  EXPECT_EQ(frames[2].connection, 0) << "no second connection, no second handshake";
  // The clock has moved 45 seconds, yet the start time is still the one from the first show, so
  // the elapsed time does not jump back on an update.
  EXPECT_EQ(activity_of(frames[2])["timestamps"]["start"], 1'767'225'600);
  EXPECT_EQ(activity_of(frames[2])["state"], "Онлайн 4/30 · Steve");

  clear();
  ASSERT_TRUE(fake.wait_for_frames(4));
  // A clear is the same command with the pid alone: the activity key is left out, not sent as
  // null.
  EXPECT_EQ(fake.frames()[3].json()["args"], (json::Value{{"pid", ::getpid()}}));
  EXPECT_TRUE(fake.wait_closed(0));
  clear();  // nothing held: nothing sent
  EXPECT_EQ(fake.frames().size(), 4u);
  EXPECT_EQ(fake.connections(), 1);

  // A new session after a clear: a new connection and a new start time.
  *clock += 100;
  show();
  ASSERT_TRUE(fake.wait_for_frames(6));
  frames = fake.frames();
  EXPECT_EQ(frames[4].connection, 1);
  EXPECT_EQ(frames[4].bytes, kHandshake);
  // 45 seconds from the update plus 100 after the clear: the clear dropped the old start time, so
  // the clock is read afresh.
  EXPECT_EQ(activity_of(frames[5])["timestamps"]["start"], 1'767'225'600 + 145);
  for (const auto& f : frames) EXPECT_NE(f.opcode, 2u) << "no closing frame is ever sent";
}

TEST_F(Presence, ClientThatAppearsLaterShowsTheFirstStartTime) {
  show();  // nobody listens: nothing blocks, nothing is kept but the start time
  *clock += 600;
  IpcFake fake(socket_path);
  show();
  ASSERT_TRUE(fake.wait_for_frames(2));
  EXPECT_EQ(fake.frames()[0].bytes, kHandshake);
  // The start time was fixed by the show that found no client, so the 600 seconds before the
  // client appeared count as elapsed.
  EXPECT_EQ(activity_of(fake.frames()[1])["timestamps"]["start"], 1'767'225'600);
}

TEST_F(Presence, ClientRestartGetsTheSameActivityOnANewConnection) {
  // Held in an optional so that the endpoint can be destroyed and built again on the same path
  // within one test.
  std::optional<IpcFake> fake(std::in_place, socket_path);
  show();
  ASSERT_TRUE(fake->wait_for_frames(2));
  // Copied out before the reset, because the recorded frames belong to the endpoint about to be
  // destroyed.
  IpcFrame before = fake->frames()[1];
  fake.reset();  // the client quits: its connections close and its socket goes
  fake.emplace(socket_path);
  *clock += 30;
  show();
  ASSERT_TRUE(fake->wait_for_frames(2));
  auto frames = fake->frames();
  EXPECT_EQ(frames[0].bytes, kHandshake);
  // Equality covers the start time too, so the 30 seconds that passed must not show. The nonce
  // lies outside the activity and differs for the new command.
  EXPECT_EQ(activity_of(frames[1]), activity_of(before));
  EXPECT_NE(frames[1].json()["nonce"], before.json()["nonce"]);
}

TEST_F(Presence, ClientThatNeverAnswersKeepsItsConnection) {
  IpcFake fake(socket_path, IpcAnswer::SilentCommands);
  show();
  show();
  // One handshake and two commands make three frames; a reconnection after the unanswered first
  // command would add a second handshake.
  ASSERT_TRUE(fake.wait_for_frames(3));
  EXPECT_EQ(fake.connections(), 1);
  EXPECT_EQ(fake.frames()[2].connection, 0);
}

TEST_F(Presence, PoisonedLockDoesNothing) {
  IpcFake fake(socket_path);
  PresenceSettings s = settings();
  // The counter is shared because the settings are moved into the manager, while the test still
  // needs to read the count.
  auto calls = std::make_shared<int>(0);
  s.now_seconds = [calls]() -> std::int64_t {
    if ((*calls)++ == 0) throw std::runtime_error("no clock");
    return 1'767'225'600;
  };
  DiscordPresenceManager broken(std::move(s));
  broken.sync(true, "Steve", 3, 30);  // throws inside: nothing escapes, the lock is poisoned
  broken.sync(true, "Steve", 3, 30);  // the clock works now, but the lock stays poisoned
  broken.sync(false, std::nullopt, std::nullopt, std::nullopt);
  // One reading means the two later calls stopped before the clock, and no connection means the
  // first one failed before reaching the socket.
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(fake.connections(), 0);
}

}  // namespace
}  // namespace discord_presence
