// Saves of state.json killed part-way, as a power cut or a killed launcher leaves them: the file is always whole,
// and whatever a killed save left beside it is gone after the next start.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "state/settings.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct Killed {
  std::string output;  // what the runner printed before it died
};

// Starts the runner on `script` with the given folders, waits for its first answer (the saves have begun), lets
// it go on for up to 3 ms, and kills it.
Killed kill_mid_save(const fs::path& config_home, const fs::path& script, unsigned pause_us) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + config_home.string(),
                                       "XDG_DATA_HOME=" + (config_home / "data").string()};
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("XDG_")) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = LAUNCHER_CMD_BINARY, dash = "-";
  char* argv[] = {program.data(), dash.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  Killed k;
  if (rc != 0) {
    ::close(out[0]);
    return k;
  }
  char buf[4096];
  while (k.output.find('\n') == std::string::npos) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    k.output.append(buf, static_cast<std::size_t>(n));
  }
  std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) k.output.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  return k;
}

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) out.push_back(e.path().filename().string());
  return out;
}

TEST(StateKills, SavesKilledMidWayLeaveAWholeFileAndNoTemporaryAfterTheNextStart) {
  TempDir dir;
  const fs::path config_home = dir / "config";
  const fs::path state_dir = config_home / "varnholt-minecraft";
  std::string script;
  for (int i = 0; i < 400; ++i)
    script += fmt::format(
        R"(save_settings {{"settings":{{"gameDir":"/g","ramMb":{},"mcAuthUrl":"https://h","theme":"t","autoConnect":false}}}})"
        "\n",
        1000 + i);
  testing_support::write_text(dir / "saves.txt", script);

  // Runners of one folder overlap, as two launchers may: a start-up must never take a live save's temporary.
  constexpr int kThreads = 4, kKillsEach = 50;
  std::vector<std::thread> threads;
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234u + static_cast<unsigned>(t));
      for (int i = 0; i < kKillsEach; ++i) {
        auto k = kill_mid_save(config_home, dir / "saves.txt", std::uniform_int_distribution<unsigned>(0, 3000)(rng));
        // Every complete answer before the kill is a successful save.
        for (auto text : testing_support::complete_lines(k.output)) {
          auto line = json::parse_document(text);
          if (!line || (*line)["ok"] != true) {
            std::lock_guard g(failures_mutex);
            failures.push_back(std::string(text));
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(failures.empty()) << failures.front();

  // Nothing torn: what is there reads by the strict rules.
  auto text = testing_support::read_text(state_dir / "state.json");
  EXPECT_TRUE(state::parse_persisted(text)) << text;

  auto r = testing_support::run_runner({config_home, config_home / "data", {}, {}}, "get_launcher_state\n");
  ASSERT_EQ(r.answers().size(), 1u) << r.err;
  EXPECT_GE(r.answers()[0]["value"]["settings"]["ramMb"].get<int>(), 1000);
  EXPECT_EQ(leftovers(state_dir), std::vector<std::string>{});
}

}  // namespace
