// Saves of state.json killed part-way, as a power cut or a killed launcher leaves them: the file is always whole,
// and whatever a killed save left beside it is gone after the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "state/settings.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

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
        // Killed within 3 ms of its first answer: the saves have begun.
        auto output = testing_support::kill_runner(
            {config_home, config_home / "data", {}, {}}, dir / "saves.txt", "",
            std::chrono::microseconds(std::uniform_int_distribution<unsigned>(0, 3000)(rng)));
        // Every complete answer before the kill is a successful save.
        for (auto text : testing_support::complete_lines(output)) {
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
