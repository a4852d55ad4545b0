// Hashing and downloading, against sha256sum and curl, on the same generated files from the same loopback server
// in the same run. Prints times (best of several rounds) and ratios; a ratio above 1 means we are slower.
//
//   bench_download_bench [big MiB = 256] [small files = 500] [small KiB = 64] [rounds = 3]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fakes/http_fake.hpp"
#include "minecraft/files/download.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "bench_support.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using bench::best_ms;
using bench::Clock;
using bench::must;
using bench::random_bytes;
using bench::run_tool;

struct Row {
  std::string name;
  double ours;
  double tool;
  std::string tool_name;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t big_mib = argc > 1 ? std::stoul(argv[1]) : 256;
  const std::size_t small_count = argc > 2 ? std::stoul(argv[2]) : 500;
  const std::size_t small_kib = argc > 3 ? std::stoul(argv[3]) : 64;
  const int rounds = argc > 4 ? std::stoi(argv[4]) : 3;
  must(platform::find_on_path("sha256sum") && platform::find_on_path("curl"), "sha256sum and curl must be on PATH");

  testing_support::TempDir dir;
  testing_support::HttpFake fake;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "ours");
  fs::create_directories(dir / "curl");

  const std::string big = random_bytes(big_mib << 20, 1);
  const std::string big_sha256 = platform::sha256_hex(big);
  testing_support::write_text(dir / "src/big.bin", big);
  fake.serve_bytes("/big.bin", big);
  std::vector<std::string> small_names;
  std::vector<std::string> small_sha256;
  for (std::size_t i = 0; i < small_count; ++i) {
    auto bytes = random_bytes(small_kib << 10, 100 + i);
    small_names.push_back(fmt::format("s{:04}.bin", i));
    small_sha256.push_back(platform::sha256_hex(bytes));
    testing_support::write_text(dir / "src" / small_names.back(), bytes);
    fake.serve_bytes("/" + small_names.back(), std::move(bytes));
  }

  std::vector<Row> rows;
  // Hashing (page cache warm after the writes above).
  {
    std::string got;
    double ours = best_ms(rounds, [&] { got = minecraft::sha256_file(dir / "src/big.bin").value_or(""); });
    must(got == big_sha256, "sha256_file of the big file");
    double tool = best_ms(rounds, [&] { run_tool({"sha256sum", (dir / "src/big.bin").string()}); });
    rows.push_back({fmt::format("sha256_file, 1 x {} MiB", big_mib), ours, tool, "sha256sum"});
  }
  {
    std::vector<std::string> args{"sha256sum"};
    for (const auto& n : small_names) args.push_back((dir / "src" / n).string());
    double ours = best_ms(rounds, [&] {
      for (std::size_t i = 0; i < small_names.size(); ++i)
        must(minecraft::sha256_file(dir / "src" / small_names[i]).value_or("") == small_sha256[i], "small digest");
    });
    double tool = best_ms(rounds, [&] { run_tool(args); });
    rows.push_back({fmt::format("sha256_file, {} x {} KiB", small_count, small_kib), ours, tool, "sha256sum (one call)"});
  }

  // Downloading: one client for the whole run, as the launch uses it; curl once per batch, so it reuses its
  // connection too. We also sync each file before renaming it; curl does not.
  auto client = std::move(*net::HttpClient::create());
  auto fresh = [&] {
    for (const char* sub : {"ours", "curl"}) {
      fs::remove_all(dir / sub);
      fs::create_directories(dir / sub);
    }
    run_tool({"sync"});
  };
  const std::vector<std::string> curl_base{"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"};
  {
    double ours = best_ms(rounds, [&] {
      must(minecraft::download_to(client, fake.url("/big.bin"), dir / "ours/big.bin").has_value(), "download big");
    }, fresh);
    double checked = best_ms(rounds, [&] {
      must(minecraft::download_to(client, fake.url("/big.bin"), dir / "ours/big.bin",
                                  {.size = big.size(), .sha256 = big_sha256})
               .has_value(),
           "download big, checked");
    }, fresh);
    auto args = curl_base;
    args.insert(args.end(), {"-o", (dir / "curl/big.bin").string(), fake.url("/big.bin")});
    double tool = best_ms(rounds, [&] { run_tool(args); }, fresh);
    must(minecraft::sha256_file(dir / "curl/big.bin").value_or("") == big_sha256, "curl's big file");
    rows.push_back({fmt::format("download_to, 1 x {} MiB", big_mib), ours, tool, "curl"});
    rows.push_back({fmt::format("download_to + size + SHA-256, 1 x {} MiB", big_mib), checked, tool, "curl"});
  }
  {
    double ours = best_ms(rounds, [&] {
      for (const auto& n : small_names)
        must(minecraft::download_to(client, fake.url("/" + n), dir / "ours" / n).has_value(), "download small");
    }, fresh);
    double checked = best_ms(rounds, [&] {
      for (std::size_t i = 0; i < small_names.size(); ++i)
        must(minecraft::download_to(client, fake.url("/" + small_names[i]), dir / "ours" / small_names[i],
                                    {.size = small_kib << 10, .sha256 = small_sha256[i]})
                 .has_value(),
             "download small, checked");
    }, fresh);
    auto args = curl_base;
    for (const auto& n : small_names) args.insert(args.end(), {"-o", (dir / "curl" / n).string(), fake.url("/" + n)});
    double tool = best_ms(rounds, [&] { run_tool(args); }, fresh);
    rows.push_back({fmt::format("download_to, {} x {} KiB", small_count, small_kib), ours, tool, "curl (one call)"});
    rows.push_back({fmt::format("download_to + size + SHA-256, {} x {} KiB", small_count, small_kib), checked, tool,
                    "curl (one call)"});
  }

  fmt::print("{:<44} {:>10} {:>10}  {:>6}  {}\n", "case (best of " + std::to_string(rounds) + ")", "ours ms", "tool ms",
             "ratio", "tool");
  for (const auto& r : rows)
    fmt::print("{:<44} {:>10.1f} {:>10.1f}  {:>6.2f}  {}\n", r.name, r.ours, r.tool, r.ours / r.tool, r.tool_name);
  return 0;
}
