// Hashing and downloading, against openssl and curl, on the same generated files from the same loopback server in
// the same run; rounds of ours and of the tool take turns. A ratio above 1 means we are slower.
//
//   bench_download_bench [big MiB = 256] [small files = 500] [small KiB = 64] [rounds = 5]
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "fakes/http_fake.hpp"
#include "minecraft/files/download.hpp"
#include "minecraft/files/fetch_batch.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Contestant;
using bench::must;
using bench::run_tool;

}  // namespace

// A failed transfer or a wrong digest ends the process through must, so a section prints its table
// only after every one of its runs succeeded.
int main(int argc, char** argv) {
  const std::size_t big_mib = argc > 1 ? std::stoul(argv[1]) : 256;
  const std::size_t small_count = argc > 2 ? std::stoul(argv[2]) : 500;
  const std::size_t small_kib = argc > 3 ? std::stoul(argv[3]) : 64;
  // At least one round, because spread refuses an empty list of times.
  const int rounds = argc > 4 ? std::max(1, std::stoi(argv[4])) : 5;
  // Checked before the data is generated, so a missing tool stops the run at once. sync is needed
  // by the untimed step before each download.
  for (const char* tool : {"openssl", "curl", "sync"})
    must(platform::find_on_path(tool).has_value(), fmt::format("{} must be on PATH", tool));
  // Read before the files are generated and hashed, so the first figure leaves out the load this
  // program causes itself.
  const std::string load_before = bench::load_average();

  testing_support::TempDir dir;
  testing_support::HttpFake fake;
  fs::create_directories(dir / "src");

  // The shift turns MiB into bytes: 256 << 20 is 268435456. The fixed seed gives the same content
  // on every run, and the digest comes from the bytes in memory, so later checks do not depend on
  // what was written or served.
  const std::string big = bench::random_bytes(big_mib << 20, 1);
  const std::string big_sha256 = platform::sha256_hex(big);
  testing_support::write_text(dir / "src/big.bin", big);
  fake.serve_bytes("/big.bin", big);
  std::vector<std::string> small_names;
  std::vector<std::string> small_sha256;
  for (std::size_t i = 0; i < small_count; ++i) {
    // Seeds from 100 upwards keep the small files different from one another and from the big
    // file, which uses seed 1.
    auto bytes = bench::random_bytes(small_kib << 10, 100 + i);
    small_names.push_back(fmt::format("s{:04}.bin", i));
    small_sha256.push_back(platform::sha256_hex(bytes));
    testing_support::write_text(dir / "src" / small_names.back(), bytes);
    // The move comes last because the digest and the copy on disk still need the bytes.
    fake.serve_bytes("/" + small_names.back(), std::move(bytes));
  }
  bench::print_header(rounds);

  // Hashing, the page cache warm after the writes above.
  {
    // Ours has to come first: print_comparison divides the first contestant's time by each other
    // one's, so 300 ms against 200 ms prints 1.50. Neither entry needs a fresh step, since both
    // only read. A file that cannot be read becomes an empty string and fails the digest check.
    std::vector<Contestant> c{
        {"sha256_file", [&] { must(minecraft::sha256_file(dir / "src/big.bin").value_or("") == big_sha256, "digest"); }},
        {"openssl dgst -sha256", [&] { run_tool({"openssl", "dgst", "-sha256", (dir / "src/big.bin").string()}); }},
    };
    bench::take_turns(rounds, c);
    bench::print_comparison(fmt::format("Hashing 1 x {} MiB", big_mib), c);
  }
  {
    // The argument list is built outside the timed lambda, and one process takes all the files, so
    // openssl's start-up is paid once per round and not once per file.
    std::vector<std::string> args{"openssl", "dgst", "-sha256"};
    for (const auto& n : small_names) args.push_back((dir / "src" / n).string());
    std::vector<Contestant> c{
        {"sha256_file, one file after the other",
         [&] {
           for (std::size_t i = 0; i < small_names.size(); ++i)
             must(minecraft::sha256_file(dir / "src" / small_names[i]).value_or("") == small_sha256[i], "digest");
         }},
        {"openssl dgst -sha256, one call", [&] { run_tool(args); }},
    };
    bench::take_turns(rounds, c);
    bench::print_comparison(fmt::format("Hashing {} x {} KiB", small_count, small_kib), c);
  }

  // Downloading: one client for the whole run, as the launch uses it; curl once per batch, so it reuses its
  // connections too. Neither we nor curl sync a file before it takes its place: our rename is atomic for readers,
  // and a sync per file tripled the time of many small files.
  auto client = std::move(*net::HttpClient::create({.parallel_transfers = minecraft::kConnectionsPerHost}));
  // Returns the untimed step for one target folder. Emptying it makes every run create new files,
  // and sync writes out what earlier runs left pending, so that this work does not fall into the
  // next contestant's time.
  auto fresh = [&](const char* sub) {
    return [&dir, sub] {
      fs::remove_all(dir / sub);
      fs::create_directories(dir / sub);
      run_tool({"sync"});
    };
  };
  // With --fail an HTTP error gives a non-zero exit code, which run_tool treats as a failure.
  // --noproxy * keeps a proxy set in the environment out of the loopback transfers.
  const std::vector<std::string> curl_base{"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"};
  {
    auto args = curl_base;
    args.insert(args.end(), {"-o", (dir / "curl/big.bin").string(), fake.url("/big.bin")});
    // Because the checked download is first, its ratio to the unchecked one shows what the size
    // and digest checks cost. Both write ours/big.bin, so each has its own fresh step.
    std::vector<Contestant> c{
        {"download_to + size + SHA-256",
         [&] {
           must(minecraft::download_to(client, fake.url("/big.bin"), dir / "ours/big.bin",
                                       {.size = big.size(), .sha256 = big_sha256})
                    .has_value(),
                "download big, checked");
         },
         fresh("ours")},
        {"curl", [&] { run_tool(args); }, fresh("curl")},
        {"download_to, unchecked",
         [&] { must(minecraft::download_to(client, fake.url("/big.bin"), dir / "ours/big.bin").has_value(), "big"); },
         fresh("ours")},
    };
    bench::take_turns(rounds, c);
    // Verified after the rounds, so hashing is not counted in curl's time. The file from curl's
    // last run is still there, as the contestant after it only clears the other folder.
    must(minecraft::sha256_file(dir / "curl/big.bin").value_or("") == big_sha256, "curl's big file");
    bench::print_comparison(fmt::format("Downloading 1 x {} MiB", big_mib), c);
  }
  {
    // One list serves both comparisons below, so fetch_all and the one-by-one loop fetch the same
    // addresses with the same checks.
    std::vector<minecraft::FetchJob> jobs;
    for (std::size_t i = 0; i < small_names.size(); ++i)
      jobs.push_back({fake.url("/" + small_names[i]), dir / "ours" / small_names[i],
                      {.size = small_kib << 10, .sha256 = small_sha256[i]}});
    auto sequential = curl_base;
    for (const auto& n : small_names)
      sequential.insert(sequential.end(), {"-o", (dir / "curl" / n).string(), fake.url("/" + n)});
    auto parallel = sequential;
    // Inserted right after the program name, ahead of the -o and address pairs. This is a copy, so
    // the sequential list stays as it is for the last comparison.
    parallel.insert(parallel.begin() + 1, {"--parallel", "--parallel-max", "8"});
    // The 8 given to curl is a literal, while our client takes its limit from kConnectionsPerHost;
    // the two must agree for a fair comparison.
    std::vector<Contestant> at_once{
        {"fetch_all, 8 at once, size + SHA-256",
         [&] { must(minecraft::fetch_all(client, jobs, {}).has_value(), "fetch_all"); }, fresh("ours")},
        {"curl --parallel --parallel-max 8", [&] { run_tool(parallel); }, fresh("curl")},
    };
    bench::take_turns(rounds, at_once);
    bench::print_comparison(fmt::format("Downloading {} x {} KiB at once", small_count, small_kib), at_once);
    std::vector<Contestant> one_by_one{
        {"download_to, size + SHA-256",
         [&] {
           for (const auto& j : jobs) must(minecraft::download_to(client, j.url, j.dest, j.check).has_value(), j.url);
         },
         fresh("ours")},
        {"curl", [&] { run_tool(sequential); }, fresh("curl")},
    };
    bench::take_turns(rounds, one_by_one);
    bench::print_comparison(fmt::format("Downloading {} x {} KiB one after the other", small_count, small_kib),
                            one_by_one);
  }
  fmt::print("{} cores; load average before {}, after {}\n", bench::cores(), load_before, bench::load_average());
  return 0;
}
