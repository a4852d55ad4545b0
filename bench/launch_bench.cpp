// The launch's preparation against standard tools on the same files from the same loopback server, in one run:
//   - a first installation of an empty game folder (modpack, Mojang's files, Forge's libraries) vs curl fetching
//     the same addresses in one call;
//   - a launch with nothing to fetch (every modpack file hashed, everything else checked by existence) vs
//     sha256sum over the same modpack files in one call.
// Both launch timings include starting the fake java (a Python script), which a real launch also pays.
//
//   bench_launch_bench [mod files = 300] [modpack MiB = 500] [asset objects = 1000] [rounds = 3]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakes/game_fixture.hpp"
#include "json/strict.hpp"
#include "minecraft/launch/pipeline.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "bench_support.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

namespace {

namespace fs = std::filesystem;
using bench::best_ms;
using bench::Clock;
using bench::must;
using bench::random_bytes;
using bench::run_tool;

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mods = argc > 1 ? std::stoul(argv[1]) : 300;
  const std::size_t modpack_mib = argc > 2 ? std::stoul(argv[2]) : 500;
  const std::size_t assets = argc > 3 ? std::stoul(argv[3]) : 1000;
  const int rounds = argc > 4 ? std::stoi(argv[4]) : 3;
  must(platform::find_on_path("sha256sum") && platform::find_on_path("curl"), "sha256sum and curl must be on PATH");
  ::setenv("FAKE_JAVA_SLEEP", "0", 1);
  ::setenv("FAKE_JAVA_EXIT", "0", 1);

  testing_support::TempDir dir;
  testing_support::HttpFake fake;
  testing_support::GameFixture fx(fake, assets);
  auto manifest = *json::parse_document(fx.manifest);
  const std::size_t each = (modpack_mib << 20) / std::max<std::size_t>(mods, 1);
  std::vector<std::string> mod_paths;
  for (std::size_t i = 0; i < mods; ++i) {
    std::string path = fmt::format("mods/bench-mod-{:03}.jar", i);
    std::string bytes = random_bytes(each, 1000 + i);
    manifest["files"].push_back({{"path", path}, {"urlPath", path}, {"sha256", platform::sha256_hex(bytes)},
                                 {"category", "mod"}});
    fake.serve_bytes("/files/" + path, std::move(bytes));
    mod_paths.push_back(path);
  }
  fx.manifest = json::dump_compact(manifest);
  fx.serve_manifest();

  app::Config config;
  fx.apply(config.endpoints);
  config.os = platform::TargetOs::Linux;
  state::LauncherSettings settings;
  settings.mc_auth_url = fx.mc_auth_url();
  settings.close_on_launch = false;
  auto session = *auth::parse_session(fx.session_json());
  std::deque<tools::RecordingShell> shells;  // kept: the game's threads may still be in an emit
  fs::path game = dir / "g-bench";
  settings.game_dir = game.string();

  auto launch = [&] {
    auto& shell = shells.emplace_back();
    auto r = minecraft::sync_and_launch(shell, config, settings, session);
    must(r.has_value(), r ? "" : r.error());
    return &shell;
  };
  auto settle = [&](tools::RecordingShell* shell) {
    must(shell->wait_for_event("game-exit", std::chrono::seconds(60)), "game exit");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  auto fresh_folder = [&] {
    fs::remove_all(game);
    fs::remove_all(dir / "curl");
    fs::create_directories(dir / "curl");
    testing_support::install_fake_java(game);
    run_tool({"sync"});
  };

  // First installation.
  tools::RecordingShell* last = nullptr;
  double first = best_ms(rounds, [&] { last = launch(); }, [&] {
    if (last) settle(last);
    fresh_folder();
    fake.clear_log();
  });
  settle(last);
  std::vector<std::string> curl{"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"};
  std::size_t fetched = 0;
  for (const auto& r : fake.requests()) {
    curl.insert(curl.end(), {"-o", (dir / "curl" / fmt::format("f{:05}", fetched++)).string(), fake.url(r.target)});
  }
  double curl_ms = best_ms(rounds, [&] { run_tool(curl); }, [&] {
    fs::remove_all(dir / "curl");
    fs::create_directories(dir / "curl");
    run_tool({"sync"});
  });

  // Nothing to fetch.
  double noop = best_ms(rounds, [&] { last = launch(); }, [&] {
    if (last) settle(last);
  });
  settle(last);
  std::vector<std::string> sha{"sha256sum"};
  for (const auto& [path, bytes] : fx.modpack_files)
    if (fs::exists(game / path)) sha.push_back((game / path).string());  // the selected ones
  for (const auto& p : mod_paths) sha.push_back((game / p).string());
  double sha_ms = best_ms(rounds, [&] { run_tool(sha); });

  fmt::print("folder: {} mod files ({} MiB), {} asset objects, {} requests on a first installation\n", mods,
             modpack_mib, assets, fetched);
  fmt::print("{:<46} {:>10} {:>10}  {:>6}  {}\n", "case (best of " + std::to_string(rounds) + ")", "ours ms",
             "tool ms", "ratio", "tool");
  fmt::print("{:<46} {:>10.1f} {:>10.1f}  {:>6.2f}  {}\n", "first installation (launch_game preparation)", first,
             curl_ms, first / curl_ms, "curl, same addresses, one call");
  fmt::print("{:<46} {:>10.1f} {:>10.1f}  {:>6.2f}  {}\n", "launch with nothing to fetch", noop, sha_ms,
             noop / sha_ms, "sha256sum over the modpack files");
  return 0;
}
