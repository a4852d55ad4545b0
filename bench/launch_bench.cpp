// The launch's preparation against standard tools doing the same work with the same libraries, on the same files
// from the same loopback server, in one run (rounds of ours and of the tools take turns):
//   - a first installation of an empty game folder (modpack, Mojang's files, Forge's libraries) against curl
//     fetching the same addresses, with --parallel --parallel-max 8 and one at a time;
//   - a launch with nothing to fetch (every modpack file hashed, everything else checked by existence) against
//     openssl dgst -sha256 over the same files, on one core and spread over every core with xargs -P;
//   - the peak resident memory of the headless runner during a first installation, against the same runner
//     answering one command.
// The launch timings include starting the fake java (a Python script), which a real launch also pays.
//
//   bench_launch_bench [mod files = 300] [modpack MiB = 500] [asset objects = 1000] [rounds = 5]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "fakes/game_fixture.hpp"
#include "json/strict.hpp"
#include "minecraft/launch/pipeline.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Contestant;
using bench::must;
using bench::run_tool;

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mods = argc > 1 ? std::stoul(argv[1]) : 300;
  const std::size_t modpack_mib = argc > 2 ? std::stoul(argv[2]) : 500;
  const std::size_t assets = argc > 3 ? std::stoul(argv[3]) : 1000;
  const int rounds = argc > 4 ? std::max(1, std::stoi(argv[4])) : 5;
  for (const char* tool : {"openssl", "curl", "xargs", "sync"})
    must(platform::find_on_path(tool).has_value(), fmt::format("{} must be on PATH", tool));
  ::setenv("FAKE_JAVA_SLEEP", "0", 1);
  ::setenv("FAKE_JAVA_EXIT", "0", 1);
  const std::string load_before = bench::load_average();

  testing_support::TempDir dir;
  testing_support::HttpFake fake;
  testing_support::GameFixture fx(fake, assets);
  auto manifest = *json::parse_document(fx.manifest);
  const std::size_t each = (modpack_mib << 20) / std::max<std::size_t>(mods, 1);
  std::vector<std::string> mod_paths;
  for (std::size_t i = 0; i < mods; ++i) {
    std::string path = fmt::format("mods/bench-mod-{:03}.jar", i);
    std::string bytes = bench::random_bytes(each, 1000 + i);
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
  const fs::path game = dir / "g-bench";
  settings.game_dir = game.string();

  tools::RecordingShell* last = nullptr;
  auto launch = [&] {
    auto& shell = shells.emplace_back();
    auto r = minecraft::sync_and_launch(shell, config, settings, session);
    must(r.has_value(), r ? "" : r.error());
    last = &shell;
  };
  auto settle = [&] {
    if (last == nullptr) return;
    must(last->wait_for_event("game-exit", std::chrono::seconds(60)), "game exit");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    last = nullptr;
  };
  auto empty_folder = [&](const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
  };
  // A launch skips asset objects it could not fetch: a timed installation counts only when it has them all.
  auto check_installed = [&] {
    if (!fs::exists(game / "assets")) return;
    std::size_t objects = 0;
    for (const auto& e : fs::recursive_directory_iterator(game / "assets/objects")) objects += e.is_regular_file();
    must(objects == assets, fmt::format("{} of {} asset objects installed", objects, assets));
    for (const auto& p : mod_paths) must(fs::exists(game / p), p + " installed");
  };
  auto fresh_game = [&] {
    settle();
    check_installed();
    fs::remove_all(game);
    testing_support::install_fake_java(game);
    run_tool({"sync"});
  };

  // One untimed first installation, to learn the addresses it fetches.
  fresh_game();
  fake.clear_log();
  launch();
  settle();
  std::vector<std::string> curl{"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"};
  std::size_t fetched = 0;
  for (const auto& r : fake.requests()) {
    curl.insert(curl.end(), {"-o", (dir / "curl" / fmt::format("f{:05}", fetched++)).string(), fake.url(r.target)});
  }
  auto curl_parallel = curl;
  curl_parallel.insert(curl_parallel.begin() + 1, {"--parallel", "--parallel-max", "8"});
  auto fresh_curl = [&] {
    settle();
    empty_folder(dir / "curl");
    run_tool({"sync"});
  };

  std::vector<Contestant> install{
      {"launch_game preparation, empty game folder", launch, fresh_game},
      {"curl --parallel --parallel-max 8", [&] { run_tool(curl_parallel); }, fresh_curl},
      {"curl, one at a time", [&] { run_tool(curl); }, fresh_curl},
  };
  bench::take_turns(rounds, install);
  settle();
  check_installed();

  // Nothing to fetch: the files the launch hashes are the selected modpack files and the agent jar.
  std::vector<std::string> hashed{(game / "authlib-injector.jar").string()};
  for (const auto& [path, bytes] : fx.modpack_files)
    if (fs::exists(game / path)) hashed.push_back((game / path).string());
  for (const auto& p : mod_paths) hashed.push_back((game / p).string());
  std::vector<std::string> openssl_one{"openssl", "dgst", "-sha256"};
  openssl_one.insert(openssl_one.end(), hashed.begin(), hashed.end());
  std::string list;
  for (const auto& h : hashed) list += h + '\0';
  testing_support::write_text(dir / "hashed.list", list);
  const std::size_t per_call = (hashed.size() + bench::cores() - 1) / bench::cores();
  const std::vector<std::string> openssl_all{
      "xargs", "-0", "-a", (dir / "hashed.list").string(), "-P", std::to_string(bench::cores()), "-n",
      std::to_string(per_call), "openssl", "dgst", "-sha256"};

  std::vector<Contestant> noop{
      {"launch_game preparation, nothing to fetch", launch, settle},
      {fmt::format("openssl dgst -sha256 over all {} cores (xargs -P)", bench::cores()), [&] { run_tool(openssl_all); },
       settle},
      {"openssl dgst -sha256 on one core", [&] { run_tool(openssl_one); }, settle},
  };
  bench::take_turns(rounds, noop);
  settle();

  // Memory: the headless runner, once idle and once through a first installation.
  const fs::path home = dir / "runner";
  state::PersistedState st;
  st.settings = settings;
  st.settings.game_dir = (dir / "g-runner").string();
  testing_support::write_text(home / "config/varnholt-minecraft/state.json", state::state_file_text(st));
  testing_support::write_text(home / "idle.txt", "get_launcher_state\n:sleep 200\n");
  testing_support::write_text(home / "install.txt",
                              "launch_game {\"session\":" + fx.session_json() + "}\n:wait game-exit 60\n:sleep 200\n");
  std::vector<std::string> runner{LAUNCHER_CMD_BINARY};
  for (const auto& f : fx.endpoint_flags()) runner.push_back(f);
  runner.push_back("-");
  const std::vector<std::pair<std::string, std::string>> env{{"XDG_CONFIG_HOME", (home / "config").string()},
                                                             {"XDG_DATA_HOME", (home / "data").string()}};
  std::vector<double> idle_mib, install_mib, growth_mib;
  for (int r = 0; r < rounds; ++r) {
    idle_mib.push_back(bench::peak_rss_kib(runner, (home / "idle.txt").string(), env) / 1024.0);
    fs::remove_all(dir / "g-runner");
    testing_support::install_fake_java(dir / "g-runner");
    install_mib.push_back(bench::peak_rss_kib(runner, (home / "install.txt").string(), env) / 1024.0);
    growth_mib.push_back(install_mib.back() - idle_mib.back());
  }

  fmt::print("folder: {} mod files ({} MiB) and {} more modpack files, {} asset objects; {} requests on a first "
             "installation; {} cores; load average before {}, after {}\n",
             mods, modpack_mib, fx.modpack_files.size(), assets, fetched, bench::cores(), load_before,
             bench::load_average());
  bench::print_header(rounds);
  bench::print_comparison("First installation", install);
  bench::print_comparison("Launch with nothing to fetch", noop);
  fmt::print("Peak resident memory of launcher-cmd (MiB)\n");
  bench::print_row("answering get_launcher_state (idle)", bench::spread(idle_mib));
  bench::print_row("through a first installation", bench::spread(install_mib));
  bench::print_row("growth over idle, round by round", bench::spread(growth_mib));
  return 0;
}
