// Where the client's socket is looked for, in which order, and which sockets are passed over.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>

#include "discord_presence/discovery.hpp"
#include "discord_presence/ipc.hpp"
#include "fakes/ipc_fake.hpp"
#include "support/temp_dir.hpp"

namespace discord_presence {
namespace {

using namespace std::chrono_literals;
using testing_support::IpcAnswer;
using testing_support::IpcFake;
using testing_support::TempDir;

// Builds an environment lookup from a map, so that the tests do not depend on the variables of the
// machine. The map moves into the returned closure and lives as long as it does. An unknown name
// gives nullopt, which keeps a variable that is unset apart from one that is set to an empty
// string.
platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  };
}

// Turns paths into strings so that the comparison sees their exact spelling; as paths, "/a//b" and
// "/a/b" would count as equal.
std::vector<std::string> texts(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.string());
  return out;
}

TEST(Discovery, CandidateFoldersInOrderWithoutRepeats) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> folders;
  };
  // The first spelling of a folder is kept and later ones are dropped. In the row with four
  // variables, TMPDIR "/run/user/1000//" repeats XDG_RUNTIME_DIR and goes, TMP gives "/tmp", TEMP
  // gives "/t", and the closing "/tmp" is dropped because TMP has already named it.
  const Case cases[] = {
      {{}, {"/tmp"}},
      {{{"TMPDIR", "/var/folders/xy/T/"}}, {"/var/folders/xy/T/", "/tmp"}},
      {{{"TMPDIR", "/tmp/"}}, {"/tmp/"}},
      {{{"TMP", "//tmp/./"}}, {"//tmp/./"}},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/run/user/1000//"}, {"TMP", "/tmp"}, {"TEMP", "/t"}},
       {"/run/user/1000", "/tmp", "/t"}},
      // Set but empty is an entry of its own (skipped later, as it is no folder); links are not resolved.
      {{{"XDG_RUNTIME_DIR", ""}, {"TEMP", "tmp"}}, {"", "tmp", "/tmp"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(candidate_folders(env_of(c.env))), c.folders);
}

TEST(Discovery, PathsCompareByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Doubled and trailing slashes and a "." inside a path make no difference, but a leading "./"
  // does. ".." is not folded away: if x were a link, "/tmp/x/.." could be a folder other than
  // "/tmp".
  const Case cases[] = {
      {"/tmp", "/tmp/", true},      {"/tmp", "//tmp", true},   {"/tmp/./x", "/tmp/x", true},
      {"/tmp/x/..", "/tmp", false}, {"tmp", "/tmp", false},    {"./tmp", "tmp", false},
      {"", "/", false},             {"", "", true},            {"/tmp/x", "/tmp/y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(Discovery, EveryPlaceOfNumberZeroBeforeNumberOne) {
  auto places = socket_places("/run/user/1000");
  // Ten numbers times nine places each make 90. The index is number * 9 + place, so the last one
  // is 9 * 9 + 8 = 89.
  ASSERT_EQ(places.size(), 90u);
  EXPECT_EQ(places[0], "/run/user/1000/discord-ipc-0");
  EXPECT_EQ(places[4], "/run/user/1000/.flatpak/com.discordapp.Discord/xdg-run/discord-ipc-0");
  EXPECT_EQ(places[8], "/run/user/1000/snap.discord/discord-ipc-0");
  EXPECT_EQ(places[9], "/run/user/1000/discord-ipc-1");
  EXPECT_EQ(places[89], "/run/user/1000/snap.discord/discord-ipc-9");
}

// Two candidate folders ($XDG_RUNTIME_DIR and $TMPDIR) in a temporary root, and an empty fallback.
struct Layout {
  TempDir root;
  std::filesystem::path folder(int i) const { return root / (i == 0 ? "run" : "tmp"); }
  // Creates the folders as well as the settings, so call it before putting a plain socket into
  // them. The fallback is a folder of its own that stays empty, which keeps the search out of the
  // real /tmp, where a running client could be found.
  IpcSettings settings(std::chrono::milliseconds deadline = 200ms) {
    std::filesystem::create_directories(folder(0));
    std::filesystem::create_directories(folder(1));
    std::filesystem::create_directories(root / "fallback");
    IpcSettings s;
    s.client_id = "1234567890123456789";
    s.env = env_of({{"XDG_RUNTIME_DIR", folder(0).string()}, {"TMPDIR", folder(1).string()}});
    s.fallback_folder = root / "fallback";
    s.deadline = deadline;
    return s;
  }
};

TEST(Discovery, FirstSocketThatConnectsEndsTheSearch) {
  enum Kind { Stale, Ready, Reject, EmptyReady };
  struct Place {
    int folder;
    const char* rel;
    Kind kind;
  };
  struct Case {
    const char* name;
    std::vector<Place> places;
    int chosen;         // index into places of the socket that must get the handshake; -1: none
    std::string error;  // of connect; empty: success
  };
  // In the first row place 2 wins over place 1, because a sub-path of number 0 is tried before
  // number 1. In the second the folder decides: number 9 under "run" comes before number 0 under
  // "tmp". The two rows with a bad answer show that a connected socket is final, even with a ready
  // one further on.
  const Case cases[] = {
      {"a stale socket is skipped; sub-paths of number 0 come before number 1",
       {{0, "discord-ipc-0", Stale}, {0, "discord-ipc-1", Ready}, {0, "snap.discord/discord-ipc-0", Ready}}, 2, ""},
      {"an earlier folder wins over a lower number",
       {{1, "discord-ipc-0", Ready}, {0, "app/dev.vencord.Vesktop/discord-ipc-9", Ready}}, 1, ""},
      {"a rejected handshake ends the search", {{0, "discord-ipc-0", Reject}, {0, "discord-ipc-1", Ready}}, 0,
       std::string(kHandshakeRejected)},
      {"an empty answer to the handshake ends it too", {{0, "discord-ipc-0", EmptyReady}, {1, "discord-ipc-0", Ready}},
       0, "Discord IPC payload is not JSON"},
      {"nothing listens", {{0, "discord-ipc-0", Stale}, {1, "discord-ipc-5", Stale}}, -1, std::string(kSocketNotFound)},
  };
  for (const auto& c : cases) {
    Layout l;
    auto s = l.settings();
    std::vector<std::unique_ptr<IpcFake>> fakes;
    for (const auto& p : c.places) {
      auto path = l.folder(p.folder) / p.rel;
      if (p.kind == Stale) {
        testing_support::make_stale_socket(path);
        // Keeps fakes in step with places, so that the index i below means the same entry in both
        // and can be compared with chosen.
        fakes.push_back(nullptr);
      } else {
        auto answer = p.kind == Reject ? IpcAnswer::Reject : p.kind == EmptyReady ? IpcAnswer::EmptyReady : IpcAnswer::Ready;
        fakes.push_back(std::make_unique<IpcFake>(path, answer));
      }
    }
    auto socket = DiscordSocket::connect(s);
    if (c.error.empty()) EXPECT_TRUE(socket) << c.name << ": " << socket.error();
    else {
      ASSERT_FALSE(socket) << c.name;
      EXPECT_TRUE(socket.error().starts_with(c.error)) << c.name << ": " << socket.error();
    }
    for (std::size_t i = 0; i < fakes.size(); ++i) {
      if (!fakes[i]) continue;
      if (static_cast<int>(i) == c.chosen) {
        // frames()[0] needs at least one frame, so a fake that never got one must stop the test
        // here.
        ASSERT_TRUE(fakes[i]->wait_for_frames(1)) << c.name;
        EXPECT_EQ(fakes[i]->frames()[0].opcode, kOpHandshake) << c.name;
      } else {
        // Counts connections and not just handshakes: a place after the chosen one must not even
        // be connected to.
        EXPECT_EQ(fakes[i]->connections(), 0) << c.name << ": place " << i << " was tried";
      }
    }
  }
}

// A listener that never accepts, with its queue full, would block a connect for good without a deadline.
TEST(Discovery, ListenerWithAFullQueueIsPassedOverAtTheDeadline) {
  Layout l;
  auto s = l.settings(150ms);
  auto path = l.folder(0) / "discord-ipc-0";
  platform::Fd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // On Linux a backlog of 0 still lets a connection wait, so the queue is not full yet and has to
  // be filled by hand below.
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  std::vector<platform::Fd> waiting;  // fill the queue
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, so that the connect that finds the queue full fails at once and ends the loop;
    // a blocking one would hang the test itself.
    platform::Fd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    if (::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    waiting.push_back(std::move(c));
  }
  IpcFake next(l.folder(0) / "discord-ipc-1");
  auto socket = DiscordSocket::connect(s);
  ASSERT_TRUE(socket) << socket.error();
  // The search must get past number 0 to this fake, so the deadline on one socket does not end the
  // whole search.
  EXPECT_EQ(next.connections(), 1);
}

// Root may hand files and processes to another user; elsewhere these cases cannot be set up.
TEST(Discovery, SocketsOfAnotherUserArePassedOver) {
  Layout l;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a socket of another user";
  auto s = l.settings();
  constexpr uid_t kNobody = 65534;
  // A socket file owned by someone else.
  IpcFake planted(l.folder(0) / "discord-ipc-0");
  // This fake runs in the test's own process, so the owner of the file is the one thing that sets
  // it apart from a usable socket.
  ASSERT_EQ(::chown(planted.path().c_str(), kNobody, kNobody), 0);
  // A socket file of ours, served by another user's process (the file alone could be swapped in a race).
  auto served_path = l.folder(0) / "discord-ipc-1";
  // The child writes "r" here once it listens, and the parent waits for that byte. Searching
  // earlier could meet a socket that does not listen yet, which would be passed over for the wrong
  // reason.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, served_path.c_str());
    // The order matters. Binding as root leaves the file with our user, and the switch of user
    // comes before listen because on Linux a connecting client sees the credentials the listener
    // had when it called listen. The child leaves through _exit so that it does not run the
    // parent's cleanup.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0 ||
        ::listen(fd, 4) != 0)
      ::_exit(1);
    (void)::write(ready[1], "r", 1);
    // Accepts without end, so that a client that did connect would not be held up by a full queue;
    // the parent ends the child with SIGKILL.
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) (void)::write(ready[1], "c", 1);
    }
  }
  char r = 0;
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  IpcFake ours(l.folder(0) / "discord-ipc-2");
  auto socket = DiscordSocket::connect(s);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Checked after the child has been killed and reaped, so that a failure here does not leave it
  // running.
  ASSERT_TRUE(socket) << socket.error();
  // No connection at all is allowed: the owner of the file has to be looked at before connecting.
  EXPECT_EQ(planted.connections(), 0);
  EXPECT_EQ(ours.connections(), 1);
}

// macOS socket addresses hold 104 bytes, Linux ones 108: a path that fits only Linux is skipped on macOS.
TEST(Discovery, SocketPathLongerThanTheAddressIsSkipped) {
  Layout l;
  // One less than the size of the address field, as the closing null byte takes a place: 104 - 1 =
  // 103 and 108 - 1 = 107.
  EXPECT_EQ(max_socket_path(platform::TargetOs::MacOs), 103u);
  EXPECT_EQ(max_socket_path(platform::TargetOs::Linux), 107u);
  auto s = l.settings();
  auto base = l.folder(0).string() + "/";
  // Pads the folder name so that the whole path has 105 bytes, between the two limits.
  // "/discord-ipc-0" has 14, so a base of 40 gets 105 - 40 - 14 = 51 letters. The base may have at
  // most 91 bytes, or the unsigned subtraction wraps.
  auto path = base + std::string(105 - base.size() - std::strlen("/discord-ipc-0"), 'd') + "/discord-ipc-0";
  ASSERT_EQ(path.size(), 105u);
  IpcFake fake(path);
  s.env = env_of({{"XDG_RUNTIME_DIR", std::filesystem::path(path).parent_path().string()}});
  s.os = platform::TargetOs::MacOs;
  auto mac = DiscordSocket::connect(s);
  ASSERT_FALSE(mac);
  EXPECT_EQ(mac.error(), kSocketNotFound);
  // The same socket is tried again with nothing but the system changed, so the length limit alone
  // explains the failure before.
  s.os = platform::TargetOs::Linux;
  EXPECT_TRUE(DiscordSocket::connect(s));
}

}  // namespace
}  // namespace discord_presence
