// Unpacking a JRE-sized tar.gz: the launcher's checked unpacker against GNU tar on the same archive, rounds of the
// two taking turns.
//   bench_java_unpack [MiB = 60] [rounds = 5]      (the MiB of content, in ~400 files)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "java/unpack.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  testing_support::TempDir t;
  // Content that compresses about as well as a JRE (half random, half repetitive).
  std::mt19937_64 rng(42);
  const std::size_t files = 400, per_file = mib * 1024 * 1024 / files;
  for (std::size_t i = 0; i < files; ++i) {
    std::string data(per_file, 'x');
    for (std::size_t k = 0; k + 8 <= per_file / 2; k += 8) {
      auto v = rng();
      std::memcpy(&data[k], &v, 8);
    }
    testing_support::write_text(t / fmt::format("src/jdk8u-jre/lib/part{}/file{}.bin", i % 20, i), data);
  }
  auto archive = t / "jre.tar.gz";
  bench::run_tool({"tar", "-czf", archive.string(), "-C", (t / "src").string(), "jdk8u-jre"});
  fmt::print("archive: {:.1f} MiB compressed, {} MiB of content\n", fs::file_size(archive) / 1048576.0, mib);

  auto fresh = [&](const char* sub) {
    return [&t, sub] {
      fs::remove_all(t / sub);
      fs::create_directories(t / sub);
    };
  };
  std::vector<bench::Contestant> c{
      {"java::unpack_tar_gz",
       [&] {
         int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
         auto r = java::unpack_tar_gz(fd, t / "a");
         ::close(fd);
         bench::must(r.has_value(), r ? "" : r.error());
       },
       fresh("a")},
      {"tar -xzf", [&] { bench::run_tool({"tar", "-xzf", archive.string(), "-C", (t / "b").string()}); }, fresh("b")},
  };
  bench::take_turns(rounds, c);
  bench::run_tool({"diff", "-r", (t / "a").string(), (t / "b").string()});  // the two trees are the same
  bench::print_header(rounds);
  bench::print_comparison("Unpacking the archive", c);
  return 0;
}
