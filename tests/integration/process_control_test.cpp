// is_game_running and stop_game through the headless runner, against real processes that look like the game.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "json/strict.hpp"
#include "platform/process.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// A stand-in for the game's Java: one python process that sleeps, with the game's arguments.
class FakeGame {
 public:
  FakeGame(const std::filesystem::path& java, const std::filesystem::path& game_dir) {
    std::vector<std::string> args = {java.string(), "-Xmx64M", "-cp", "libs/a.jar:libs/b.jar",
                                     "net.minecraft.launchwrapper.Launch", "--username", "Tester",
                                     "--version", "1.7.10-Forge", "--gameDir", game_dir.string(),
                                     "--assetsDir", (game_dir / "assets").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  }
  ~FakeGame() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  pid_t pid() const { return pid_; }
  bool alive() const { return !reaped_ && ::kill(pid_, 0) == 0; }
  // The status once it has ended (waits at most 10 s), or -1.
  int wait() {
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

class ProcessControl : public ::testing::Test {
 protected:
  void SetUp() override {
    java_ = root_ / "jre/bin/java";
    write_text(java_, "#!/usr/bin/python3\nimport time\ntime.sleep(600)\n");
    ::chmod(java_.c_str(), 0755);
    game_ = root_ / "game";
    std::filesystem::create_directories(game_);
  }

  // Saves settings whose gameDir is `dir` and runs one command through the runner; answers its "value".
  json::Value run(std::string_view command, const std::filesystem::path& dir) {
    state::PersistedState st;
    st.settings.game_dir = dir.string();
    st.settings.mc_auth_url = "http://127.0.0.1:9";
    write_text(root_ / "config/varnholt-minecraft/state.json", state::state_file_text(st));
    auto out = platform::run_capture({"env", "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                      "XDG_DATA_HOME=" + (root_ / "data").string(), LAUNCHER_CMD_BINARY,
                                      std::string(command)});
    EXPECT_TRUE(out) << (out ? "" : out.error());
    if (!out) return {};
    std::string_view rest = out->out;
    while (!rest.empty()) {
      auto nl = rest.find('\n');
      auto line = json::parse_value(rest.substr(0, nl));
      rest = nl == std::string_view::npos ? "" : rest.substr(nl + 1);
      if (line && line->contains("command")) {
        EXPECT_TRUE((*line)["ok"].get<bool>()) << line->dump();
        return (*line)["ok"].get<bool>() ? (*line)["value"] : json::Value{};
      }
    }
    ADD_FAILURE() << "no answer: " << out->out << out->err;
    return {};
  }

  static json::Value status(std::optional<pid_t> pid) {
    return pid ? json::Value{{"pid", *pid}, {"running", true}} : json::Value{{"pid", nullptr}, {"running", false}};
  }

  TempDir root_;
  std::filesystem::path java_, game_;
};

}  // namespace

TEST_F(ProcessControl, FindsAndStopsTheGameOfThisFolderOnly) {
  // Two games: ours, and one of a folder whose name merely begins with ours.
  FakeGame other(java_, root_ / "game-2");
  FakeGame ours(java_, game_);

  // Found by the scan although no pid file exists (a game a previous launcher run started).
  EXPECT_EQ(run("is_game_running", game_), status(ours.pid()));
  EXPECT_EQ(read_text(game_ / "game.pid"), std::to_string(ours.pid()));
  // And again, now by the pid file.
  EXPECT_EQ(run("is_game_running", game_), status(ours.pid()));

  // A folder whose name is a prefix of both games' folders has no game.
  EXPECT_EQ(run("is_game_running", root_ / "gam"), status(std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(root_ / "gam/game.pid"));

  EXPECT_EQ(run("stop_game", game_), json::Value(true));
  int st = ours.wait();
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(game_ / "game.pid"));
  EXPECT_TRUE(other.alive()) << "the other folder's game was signalled";

  EXPECT_EQ(run("is_game_running", game_), status(std::nullopt));
  EXPECT_EQ(run("stop_game", game_), json::Value(false));
  EXPECT_TRUE(other.alive());
  EXPECT_EQ(run("is_game_running", root_ / "game-2"), status(other.pid()));
}

TEST_F(ProcessControl, StalePidFileOfAnotherProcessIsReplaced) {
  // A pid file that names a live process which is not the game (this test itself).
  write_text(game_ / "game.pid", std::to_string(::getpid()));
  EXPECT_EQ(run("is_game_running", game_), status(std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(game_ / "game.pid"));

  FakeGame ours(java_, game_);
  write_text(game_ / "game.pid", std::to_string(::getpid()));
  EXPECT_EQ(run("is_game_running", game_), status(ours.pid()));
  EXPECT_EQ(read_text(game_ / "game.pid"), std::to_string(ours.pid()));
}
