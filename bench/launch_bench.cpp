// The launch's preparation against standard tools doing the same work with the same libraries, on the same files
// from the same loopback server, in one run (rounds of ours and of the tools take turns). Ours is timed twice: as a
// whole launcher-cmd process (start, state read, manifest request, hashing, spawn of the stand-in game), as a
// player's launch pays it, and inside this process (sync_and_launch called directly, the clock stopped at the spawn).
//   - a first installation of an empty game folder (modpack, Mojang's files, Forge's libraries) against curl
//     fetching the same addresses: 8 curl processes (xargs -P8, one config each with its share), curl
//     --parallel --parallel-max 8 (one process, one thread), and one at a time; beside them the server alone,
//     handing the same files to 8 curl processes that write to /dev/null, to show it is not the limit;
//   - a launch with nothing to fetch (every modpack file hashed, everything else checked by existence) against
//     openssl dgst -sha256 over the same files, on one core and spread over every core with xargs -P;
//   - the peak resident memory of launcher-cmd through a first installation and through a launch with nothing to
//     fetch, against the same runner answering one command.
// The stand-in game is a shell script that ends at once.
//
//   bench_launch_bench [mod files = 300] [modpack MiB = 500] [asset objects = 1000] [rounds = 5]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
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

// A `java` that ends at once: the figures are the launcher's, not a Python start's.
void install_standin_java(const fs::path& game_dir) {
  testing_support::write_text(game_dir / "runtime/jre8/fake-jre/bin/java", "#!/bin/sh\nexit 0\n");
  fs::permissions(game_dir / "runtime/jre8/fake-jre/bin/java", fs::perms::owner_all, fs::perm_options::add);
}

// The game a whole-process launch left behind, once it has ended (a zombie counts as ended).
void await_orphan(const fs::path& game_dir) {
  std::ifstream in(game_dir / "game.pid");
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return;
  for (int i = 0; i < 2000; ++i) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(stat, line)) return;
    auto paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One curl config per process: each gets every `processes`-th address, in the order the launch asked them.
std::vector<std::string> curl_configs(const fs::path& dir, const std::vector<std::string>& urls,
                                      const fs::path& out_dir, std::size_t processes, bool to_null) {
  std::vector<std::string> text(processes), files;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const std::string out = to_null ? "/dev/null" : (out_dir / fmt::format("f{:05}", i)).string();
    text[i % processes] += fmt::format("url = \"{}\"\noutput = \"{}\"\n", urls[i], out);
  }
  for (std::size_t p = 0; p < processes; ++p) {
    files.push_back((dir / fmt::format("{}-{}.curlrc", to_null ? "null" : "files", p)).string());
    testing_support::write_text(files.back(), text[p]);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mods = argc > 1 ? std::stoul(argv[1]) : 300;
  const std::size_t modpack_mib = argc > 2 ? std::stoul(argv[2]) : 500;
  const std::size_t assets = argc > 3 ? std::stoul(argv[3]) : 1000;
  const int rounds = argc > 4 ? std::max(1, std::stoi(argv[4])) : 5;
  for (const char* tool : {"openssl", "curl", "xargs", "sync"})
    must(platform::find_on_path(tool).has_value(), fmt::format("{} must be on PATH", tool));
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

  // launcher-cmd reads the same settings from its saved state.
  const fs::path home = dir / "runner";
  {
    state::PersistedState st;
    st.settings = settings;
    testing_support::write_text(home / "config/varnholt-minecraft/state.json", state::state_file_text(st));
  }
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  std::vector<std::string> runner{LAUNCHER_CMD_BINARY};
  for (const auto& f : fx.endpoint_flags()) runner.push_back(f);
  std::vector<std::string> runner_launch = runner;
  const std::string launch_args = "{\"session\":" + fx.session_json() + "}";
  runner_launch.insert(runner_launch.end(), {"launch_game", launch_args});

  tools::RecordingShell* last = nullptr;
  auto launch = [&] {
    auto& shell = shells.emplace_back();
    auto r = minecraft::sync_and_launch(shell, config, settings, session);
    must(r.has_value(), r ? "" : r.error());
    last = &shell;
  };
  auto launch_process = [&] { run_tool(runner_launch); };
  auto settle = [&] {
    await_orphan(game);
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
    install_standin_java(game);
    run_tool({"sync"});
  };

  // One untimed first installation, to learn the addresses it fetches.
  fresh_game();
  fake.clear_log();
  launch();
  settle();
  std::vector<std::string> urls;
  for (const auto& r : fake.requests()) urls.push_back(fake.url(r.target));
  const std::vector<std::string> curl_options{"--silent", "--show-error", "--fail", "--noproxy", "*"};
  std::vector<std::string> curl{"curl"};
  curl.insert(curl.end(), curl_options.begin(), curl_options.end());
  for (std::size_t i = 0; i < urls.size(); ++i)
    curl.insert(curl.end(), {"-o", (dir / "curl" / fmt::format("f{:05}", i)).string(), urls[i]});
  auto curl_parallel = curl;
  curl_parallel.insert(curl_parallel.begin() + 1, {"--parallel", "--parallel-max", "8"});
  // 8 processes, as many as our connections: the same work over 8 connections and all cores.
  auto curl_processes = [&](bool to_null) {
    const auto configs = curl_configs(dir.path(), urls, dir / "curl", 8, to_null);
    std::string list;
    for (const auto& c : configs) list += c + '\0';
    const fs::path list_file = dir / (to_null ? "null.list" : "files.list");
    testing_support::write_text(list_file, list);
    std::vector<std::string> argv{"xargs", "-0", "-a", list_file.string(), "-P", "8", "-n", "1", "curl"};
    argv.insert(argv.end(), curl_options.begin(), curl_options.end());
    argv.push_back("-K");
    return argv;
  };
  const auto curl_eight = curl_processes(false);
  const auto curl_eight_null = curl_processes(true);
  auto fresh_curl = [&] {
    settle();
    empty_folder(dir / "curl");
    run_tool({"sync"});
  };

  std::vector<Contestant> install{
      {"ours, whole process", launch_process, fresh_game},
      {"ours, in process", launch, fresh_game, true},
      {"8 curl processes (xargs -P8)", [&] { run_tool(curl_eight); }, fresh_curl},
      {"curl --parallel --parallel-max 8", [&] { run_tool(curl_parallel); }, fresh_curl},
      {"curl, one at a time", [&] { run_tool(curl); }, fresh_curl},
      {"server alone: 8 curl processes to /dev/null", [&] { run_tool(curl_eight_null); }, settle, false, false},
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
      {"ours, whole process", launch_process, settle},
      {"ours, in process", launch, settle, true},
      {fmt::format("openssl dgst -sha256 over all {} cores (xargs -P)", bench::cores()), [&] { run_tool(openssl_all); },
       settle},
      {"openssl dgst -sha256 on one core", [&] { run_tool(openssl_one); }, settle},
  };
  bench::take_turns(rounds, noop);
  settle();

  // Memory: the headless runner idle, through a first installation, and through a launch with nothing to fetch.
  testing_support::write_text(home / "idle.txt", "get_launcher_state\n:sleep 200\n");
  const std::string launch_line = "launch_game " + launch_args + "\n:wait game-exit 60\n:sleep 200\n";
  testing_support::write_text(home / "launch.txt", launch_line);
  auto memory_runner = runner;
  memory_runner.push_back("-");
  const std::vector<std::pair<std::string, std::string>> env{};
  std::vector<double> idle_mib, install_mib, noop_mib, install_growth, noop_growth;
  for (int r = 0; r < rounds; ++r) {
    idle_mib.push_back(bench::peak_rss_kib(memory_runner, (home / "idle.txt").string(), env) / 1024.0);
    fresh_game();
    install_mib.push_back(bench::peak_rss_kib(memory_runner, (home / "launch.txt").string(), env) / 1024.0);
    check_installed();
    noop_mib.push_back(bench::peak_rss_kib(memory_runner, (home / "launch.txt").string(), env) / 1024.0);
    install_growth.push_back(install_mib.back() - idle_mib.back());
    noop_growth.push_back(noop_mib.back() - idle_mib.back());
  }

  fmt::print("folder: {} mod files ({} MiB) and {} more modpack files, {} asset objects; {} requests on a first "
             "installation; {} cores; load average before {}, after {}\n",
             mods, modpack_mib, fx.modpack_files.size(), assets, urls.size(), bench::cores(), load_before,
             bench::load_average());
  bench::print_header(rounds);
  bench::print_comparison("First installation", install);
  bench::print_comparison("Launch with nothing to fetch", noop);
  fmt::print("Peak resident memory of launcher-cmd (MiB)\n");
  bench::print_row("answering get_launcher_state (idle)", bench::spread(idle_mib));
  bench::print_row("through a first installation", bench::spread(install_mib));
  bench::print_row("through a launch with nothing to fetch", bench::spread(noop_mib));
  bench::print_row("first installation's growth over idle, round by round", bench::spread(install_growth));
  bench::print_row("nothing to fetch: growth over idle, round by round", bench::spread(noop_growth));
  return 0;
}
