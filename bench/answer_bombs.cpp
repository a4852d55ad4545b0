// The peak resident memory of the headless runner when an answer it reads into memory is a gzip bomb (about
// 1 MB on the wire, 1 GiB decoded) or an endless body, against the same runner answering get_launcher_state.
// Every answer comes from one loopback server; each command should answer its error, not grow.
//
//   bench_answer_bombs [rounds = 3] [decoded MiB = 1024]
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "fakes/http_fake.hpp"
#include "json/strict.hpp"
#include "platform/digest.hpp"
#include "state/settings.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeReply;
using testing_support::FakeRequest;

// The error the first command answered, from the runner's output.
std::string first_error(const fs::path& output) {
  // A missing or empty output file skips the loop and ends in "(no answer)".
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Lines that do not parse, are not objects or have no "command" key are passed over, so the
    // first answer is found whatever is printed before it.
    auto v = json::parse_document(line);
    if (v && v->is_object() && v->contains("command"))
      return v->contains("error") ? (*v)["error"].get<std::string>() : "(answered a value)";
  }
  return "(no answer)";
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round, since bench::spread ends the program on an empty list: an argument of 0 or
  // -5 becomes 1. Text that is not a number throws from std::stoi.
  const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 3;
  // MiB to bytes: 1024 << 20 is 1,073,741,824.
  const std::uint64_t decoded = (argc > 2 ? std::stoull(argv[2]) : 1024) << 20;
  bench::must(platform::find_on_path("minisign").has_value(), "minisign must be on PATH");

  testing_support::TempDir dir;
  const FakeReply bomb = testing_support::gzip_bomb(decoded);
  testing_support::HttpFake fake;
  // The handler keeps its own copy of the reply, so it does not depend on the argument, which is
  // gone once this returns.
  auto serve = [&](const std::string& path, FakeReply reply) {
    fake.on(path, [reply](const FakeRequest&) { return reply; });
  };

  const fs::path home = dir / "runner";
  state::PersistedState st;
  st.settings.game_dir = (dir / "game").string();
  st.settings.mc_auth_url = fake.base_url();
  st.tokens = {"access-0", "refresh-0", std::nullopt};
  // Must lie under the XDG_CONFIG_HOME passed in `env` below, or the runner would not start from
  // these settings and tokens.
  testing_support::write_text(home / "config/varnholt-minecraft/state.json", state::state_file_text(st));
  // -W makes a key without a password, so minisign does not stop to ask for one.
  bench::run_tool({"minisign", "-G", "-W", "-f", "-p", (dir / "k.pub").string(), "-s", (dir / "k.key").string()});
  std::ifstream pub(dir / "k.pub", std::ios::binary);
  const std::string pub_text((std::istreambuf_iterator<char>(pub)), std::istreambuf_iterator<char>());

  // The closing "-" goes with commands given on standard input, which bench::peak_rss_kib opens
  // from the script file.
  const std::vector<std::string> runner{LAUNCHER_CMD_BINARY,
                                        "--endpoint",
                                        "update_endpoint=" + fake.url("/app/minecraft/latest.json"),
                                        "--endpoint",
                                        "update_pubkey=" + platform::base64_encode(pub_text),
                                        "--endpoint",
                                        "auth_api_url=" + fake.base_url(),
                                        "--endpoint",
                                        "game_server_host=127.0.0.1",
                                        "-"};
  const std::vector<std::pair<std::string, std::string>> env{{"XDG_CONFIG_HOME", (home / "config").string()},
                                                             {"XDG_DATA_HOME", (home / "data").string()}};
  // `mib` gains one figure a round; `answer` is overwritten, so the last round's is printed.
  struct Case {
    std::string name;
    std::string command;
    std::string path;
    FakeReply reply;
    std::vector<double> mib = {};
    std::string answer = {};
  };
  std::vector<Case> cases{
      {"check_update, release manifest a gzip bomb", "check_update", "/app/minecraft/latest.json", bomb},
      {"check_update, release manifest endless", "check_update", "/app/minecraft/latest.json",
       testing_support::endless_reply()},
      {"get_server_status, status a gzip bomb", "get_server_status", "/api/launcher/status", bomb},
      {"restore_cloud_profile, record a gzip bomb", "restore_cloud_profile", "/api/launcher/cloud-backup", bomb},
      {"get_gallery, gallery a gzip bomb", "get_gallery", "/api/gallery", bomb},
  };
  // The sleep keeps the process alive after its answer: the peak is polled about every 5 ms, and a
  // process that ended at once could take its last growth with it unseen.
  testing_support::write_text(home / "idle.txt", "get_launcher_state\n:sleep 200\n");
  // Both check_update cases write the same file with the same text, so one script serves the two.
  for (auto& c : cases) testing_support::write_text(home / (c.command + ".txt"), c.command + "\n:sleep 200\n");

  std::vector<double> idle;
  for (int r = 0; r < rounds; ++r) {
    idle.push_back(bench::peak_rss_kib(runner, (home / "idle.txt").string(), env) / 1024.0);
    for (auto& c : cases) {
      // Set just before the run, because the two check_update cases share a path and differ only
      // in the reply.
      serve(c.path, c.reply);
      const fs::path out = home / "out.jsonl";
      // The runner must exit with 1 here, where the idle run must exit with 0; another code ends
      // the whole benchmark. KiB / 1024 gives MiB, so 51200 is reported as 50.0.
      c.mib.push_back(bench::peak_rss_kib(runner, (home / (c.command + ".txt")).string(), env, out.string(), 1) /
                      1024.0);
      // Read before the next case, whose run truncates the same output file.
      c.answer = first_error(out);
    }
  }

  fmt::print("gzip bomb: {} bytes on the wire, {} MiB decoded; load average {}\n", bomb.shared_length, decoded >> 20,
             bench::load_average());
  fmt::print("Peak resident memory of launcher-cmd (MiB)            {:>9} {:>9} {:>9}   ({} rounds)\n", "min",
             "median", "max", rounds);
  bench::print_row("answering get_launcher_state (idle)", bench::spread(idle));
  for (const auto& c : cases) {
    bench::print_row(c.name, bench::spread(c.mib));
    fmt::print("    answered: {}\n", c.answer);
  }
  return 0;
}
