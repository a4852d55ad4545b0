// game.pid and the process checks, with `ps` and `kill` replaced by scripts on PATH, and the /proc table against
// real processes.
#include "minecraft/launch/process_control.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "support/temp_dir.hpp"

namespace mc = minecraft;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Puts fake `ps` and `kill` first on PATH for the life of the object. The fake ps answers
// "ps -p PID -o command=" with the file p.out (status in p.rc) and "ps -eo ..." with e.out (status in e.rc);
// the fake kill appends its arguments to kill.log and exits with the status in kill.rc.
class FakeTools {
 public:
  // The old PATH is saved before it is changed, with an unset PATH read as empty because a
  // std::string cannot be built from a null pointer.
  FakeTools() : old_path_(getenv("PATH") ? getenv("PATH") : "") {
    // The script finds its data files beside itself through $0. Its helpers are named by absolute
    // path, so it still works after isolate() has cut PATH down to this one folder. A missing p.rc
    // or e.rc makes cat fail and the status fall back to 0. Each -p query also adds its pid to
    // p.args, which lets a test count the queries.
    write_script("ps", R"(#!/bin/sh
d=$(/usr/bin/dirname "$0")
if [ "$1" = "-p" ]; then echo "$2" >> "$d/p.args"; /bin/cat "$d/p.out" 2>/dev/null; exit $(/bin/cat "$d/p.rc" 2>/dev/null || echo 0); fi
/bin/cat "$d/e.out" 2>/dev/null; exit $(/bin/cat "$d/e.rc" 2>/dev/null || echo 0)
)");
    // The log is appended to and never cleared, so a second stop in the same test shows its
    // signals after those of the first.
    write_script("kill", R"(#!/bin/sh
d=$(/usr/bin/dirname "$0")
echo "$@" >> "$d/kill.log"
exit $(/bin/cat "$d/kill.rc" 2>/dev/null || echo 0)
)");
    // The temporary folder goes in front of the old PATH, so the fakes win while other tools stay
    // reachable.
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  // PATH is restored in the destructor body, which runs before dir_ is destroyed, so PATH does not
  // outlive the folder it names.
  ~FakeTools() { setenv("PATH", old_path_.c_str(), 1); }

  void set(std::string_view name, std::string_view text) { write_text(dir_ / name, text); }
  // A file that was never written reads as empty, so comparing with "" checks that the tool was
  // not run.
  std::string log(std::string_view name) {
    return std::filesystem::exists(dir_ / name) ? read_text(dir_ / name) : std::string();
  }
  // Only the fake is deleted. The system's own kill could still be found through the rest of PATH,
  // so a test that needs no kill at all must also call isolate().
  void remove_kill() { std::filesystem::remove(dir_ / "kill"); }
  // Only our tools: the real ones cannot be found.
  void isolate() { setenv("PATH", dir_.path().c_str(), 1); }

 private:
  void write_script(std::string_view name, std::string_view body) {
    write_text(dir_ / name, body);
    ::chmod((dir_ / name).c_str(), 0755);
  }
  TempDir dir_;
  std::string old_path_;
};


// Builds a command line that the scan accepts for `dir`: the main class, then --gameDir with the
// folder, then another option that marks where the folder ends.
std::string game_cmd(const std::filesystem::path& dir) {
  return fmt::format("/j/bin/Varnholt Brightmoor -cp x net.minecraft.launchwrapper.Launch --gameDir {} --assetsDir /a",
                     dir.string());
}

}  // namespace

TEST(GamePid, ParseTable) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> pid;
  };
  // 4294967295 is the largest 32-bit unsigned value, and one more must be refused, not wrapped to
  // 0. The last row starts with a UTF-8 no-break space, which is trimmed like ordinary blanks. Its
  // literal is split because "\xA07" would be read as one longer hex escape.
  for (const auto& c : std::vector<Case>{{"123", 123},
                                         {" 123\n", 123},
                                         {"+42", 42},
                                         {"4294967295", 4294967295u},
                                         {"4294967296", std::nullopt},
                                         {"-5", std::nullopt},
                                         {"", std::nullopt},
                                         {"+", std::nullopt},
                                         {"12a", std::nullopt},
                                         {"1 2", std::nullopt},
                                         {"\xC2\xA0" "7", 7}}) {
    EXPECT_EQ(mc::parse_pid(c.text), c.pid) << c.text;
  }
}

TEST(GamePid, WriteAndClear) {
  TempDir t;
  mc::write_game_pid(t.path(), 4711);
  EXPECT_EQ(read_text(t / "game.pid"), "4711");
  mc::clear_game_pid(t.path());
  EXPECT_FALSE(std::filesystem::exists(t / "game.pid"));
  mc::clear_game_pid(t.path());                // already gone: nothing happens
  mc::write_game_pid(t / "missing", 1);        // the folder is not created
  EXPECT_FALSE(std::filesystem::exists(t / "missing"));
}

TEST(GamePid, LineMatchesTheFolderExactly) {
  const std::filesystem::path dir = "/home/p/games/g1";
  struct Case {
    std::string line;
    bool match;
  };
  // After the folder the accepted rows have the end of the line, or a space and the next option,
  // with one trailing slash allowed. A plain prefix test would take g10 or g1-old for g1, and
  // stopping at the first space would take the folder "g1 2" for g1.
  for (const auto& c : std::vector<Case>{
           {"  12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1 --assetsDir /x", true},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1/ --assetsDir /x", true},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1", true},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g10 --assetsDir /x", false},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1 2 --assetsDir /x", false},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1-old --assetsDir /x", false},
           {"12 java --gameDir /home/p/games/g1 --assetsDir /x", false},  // no main class
           {"12 vim /home/p/games/g1/net.minecraft.launchwrapper.Launch.txt", false},
           {"12 java net.minecraft.launchwrapper.Launch --gameDir /home/p/VarnholtMinecraft --x", false},
       }) {
    EXPECT_EQ(mc::is_game_line_of(c.line, dir), c.match) << c.line;
  }
  EXPECT_TRUE(mc::is_game_line_of("1 x net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1 --a", "/home/p/games/g1/"));
  // The launch passes the folder absolute and normalised; a setting written otherwise still finds its game.
  for (const char* written : {"/home/p//games/g1", "/home/p/./games/g1", "/home/p/x/../games/g1/"})
    EXPECT_TRUE(mc::is_game_line_of("1 x net.minecraft.launchwrapper.Launch --gameDir /home/p/games/g1 --a", written))
        << written;
  // A relative folder is resolved against the current directory, so the expected command line is
  // built from the same base.
  const auto relative = std::filesystem::current_path() / "games" / "g1";
  EXPECT_TRUE(mc::is_game_line_of(
      "1 x net.minecraft.launchwrapper.Launch --gameDir " + relative.string() + " --a", "games/g1"));
}

TEST(GamePid, ValidPidFileIsAnsweredWithoutRewriting) {
  FakeTools tools;
  TempDir g;
  write_text(g / "game.pid", " 321\n");
  tools.set("p.out", "/x/bin/Varnholt Brightmoor -cp y\n");  // marker 2 alone is enough here
  // No e.out is set, so a scan would find nothing and 321 can only come from the file. The kept
  // blank and newline then show that the file was not rewritten, and the single line in p.args
  // that ps was asked once.
  EXPECT_EQ(mc::find_running_game_pid(g.path(), mc::ps_process_table()), 321u);
  EXPECT_EQ(read_text(g / "game.pid"), " 321\n");
  EXPECT_EQ(tools.log("p.args"), "321\n");
}

TEST(GamePid, StaleOrBadPidFileFallsBackToTheScan) {
  struct Case {
    std::string name, pid_file, p_out, p_rc;
  };
  // The first two rows hold a readable pid that the process check rejects, by its command or by
  // the status of ps. In the others the text is no valid pid at all.
  for (const auto& c : std::vector<Case>{
           {"not the game", "100", "/usr/bin/sleep 100\n", "0"},
           {"gone", "100", "", "1"},
           {"negative", "-5", "", "0"},
           {"letters", "abc", "", "0"},
           {"overflow", "4294967296", "", "0"},
           {"empty", "", "", "0"},
       }) {
    FakeTools tools;
    TempDir g;
    write_text(g / "game.pid", c.pid_file);
    tools.set("p.out", c.p_out);
    tools.set("p.rc", c.p_rc);
    // The init line is not a game, and the next has a matching command but no numeric pid, so both
    // are passed over. 777 and 778 both match and the first wins; its carriage return must not
    // spoil the match.
    tools.set("e.out", fmt::format("    1 /sbin/init\n notanumber {}\n  777 {}\r\n  778 {}\n", game_cmd(g.path()),
                                   game_cmd(g.path()), game_cmd(g.path())));
    EXPECT_EQ(mc::find_running_game_pid(g.path(), mc::ps_process_table()), 777u) << c.name;
    // The found pid is written back for the short road next time.
    EXPECT_EQ(read_text(g / "game.pid"), "777") << c.name;
  }
}

TEST(GamePid, NothingRunning) {
  FakeTools tools;
  TempDir g;
  // The running game's folder is the asked one with "0" added, so only an exact comparison rejects
  // it.
  tools.set("e.out", fmt::format("  5 {}\n", game_cmd(g.path().string() + "0")));
  EXPECT_EQ(mc::find_running_game_pid(g.path(), mc::ps_process_table()), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(g / "game.pid"));
  // Now the output does match, but the failing status must make the whole table count for nothing.
  tools.set("e.rc", "1");
  tools.set("e.out", fmt::format("  5 {}\n", game_cmd(g.path())));
  EXPECT_EQ(mc::find_running_game_pid(g.path(), mc::ps_process_table()), std::nullopt) << "a failing ps is no game";
}

TEST(StopGame, PoliteThenForcedOnlyWhenPoliteFails) {
  FakeTools tools;
  TempDir g;
  tools.set("e.out", fmt::format("  900 {}\n", game_cmd(g.path())));
  // There is no game.pid yet, so the scan supplies 900. The fake kill ends nothing, and e.out
  // still lists the game for the second stop below.
  auto r = mc::stop_running_game(g.path(), mc::ps_process_table());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(*r);
  EXPECT_EQ(tools.log("kill.log"), "-TERM 900\n");
  EXPECT_FALSE(std::filesystem::exists(g / "game.pid"));

  // With status 1 both signals fail, so -KILL follows -TERM. The result is still a success,
  // because only a kill that cannot be started is reported as an error.
  tools.set("kill.rc", "1");
  r = mc::stop_running_game(g.path(), mc::ps_process_table());
  ASSERT_TRUE(r);
  EXPECT_EQ(tools.log("kill.log"), "-TERM 900\n-TERM 900\n-KILL 900\n");
}

TEST(StopGame, NoGameAnswersFalse) {
  FakeTools tools;
  TempDir g;
  auto r = mc::stop_running_game(g.path(), mc::ps_process_table());
  // The outer result says that nothing went wrong, the inner false that there was no game to stop.
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_FALSE(std::filesystem::exists(g / "game.pid"));
  EXPECT_EQ(tools.log("kill.log"), "");
}

TEST(StopGame, KillThatCannotStartKeepsThePidFile) {
  FakeTools tools;
  TempDir g;
  tools.set("e.out", fmt::format("  900 {}\n", game_cmd(g.path())));
  tools.remove_kill();
  tools.isolate();
  auto r = mc::stop_running_game(g.path(), mc::ps_process_table());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось завершить процесс игры: ")) << r.error();
  // The scan wrote 900 before the kill was tried. A failed stop leaves it there, since the game
  // may still be running.
  EXPECT_EQ(read_text(g / "game.pid"), "900");
}

TEST(GameRunningStatus, Json) {
  EXPECT_EQ(json::dump_compact(mc::game_running_status_doc(12)), R"({"running":true,"pid":12})");
  EXPECT_EQ(json::dump_compact(mc::game_running_status_doc(std::nullopt)), R"({"running":false,"pid":null})");
}

// The table the launch uses reads /proc: a real game is found, through game.pid and by the scan, with no `ps` to
// start (a system without procps included).
TEST(GamePid, SystemTableFindsARealGameWithoutPs) {
  TempDir g, no_tools;
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", no_tools.path().c_str(), 1);
  // The child blocks reading this pipe for as long as the parent holds the write end, which keeps
  // it alive without any timing.
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string dir = g.path().string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must close its own copy of the write end, or it would never see end of file. After
  // -c and the script, sh takes the class name as $0 and the rest as parameters; the script
  // ignores them, but they show in the process's arguments. If exec fails, _exit leaves without
  // running the test program's exit handlers.
  if (child == 0) {
    ::dup2(in[0], 0);
    ::close(in[1]);
    // Waits on its standard input, holding the arguments a game of `dir` holds.
    ::execl("/bin/sh", "/bin/sh", "-c", "read line", std::string(mc::kGameMainClass).c_str(), "--gameDir",
            dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  const auto pid = static_cast<std::uint32_t>(child);
  std::optional<std::uint32_t> found;
  // The child's arguments are its own once it has run exec.
  for (int i = 0; i < 500 && !found; ++i) {
    // Until exec the child still shows the test program's arguments, so a miss is retried, up to
    // 500 times with 2 ms between, about one second in all.
    found = mc::find_running_game_pid(g.path());
    if (!found) ::usleep(2000);
  }
  EXPECT_EQ(found, pid) << "by the scan";
  EXPECT_EQ(read_text(g / "game.pid"), fmt::format("{}", pid));
  EXPECT_EQ(mc::find_running_game_pid(g.path()), pid) << "through game.pid";
  TempDir other;
  EXPECT_EQ(mc::find_running_game_pid(other.path()), std::nullopt) << "another folder";

  ::close(in[1]);
  // Closing the write end above ends the child's read, and waitpid then reaps it. Without the
  // wait, the next search could run while the child is still there.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(mc::find_running_game_pid(g.path()), std::nullopt) << "ended";
  // A search that finds no game also removes the stale game.pid.
  EXPECT_FALSE(std::filesystem::exists(g / "game.pid"));
  setenv("PATH", old_path.c_str(), 1);
}
