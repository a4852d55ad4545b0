// Unpacking a JRE-sized tar.gz: the launcher's checked unpacker against GNU tar on the same archive.
//   build/dev/bench/bench_java_unpack [MiB]      (default 60 MiB of content in ~400 files)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "java/unpack.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  testing_support::TempDir t;
  // Content that compresses about as well as a JRE (half random, half repetitive).
  std::mt19937_64 rng(42);
  const std::size_t files = 400, per_file = mib * 1024 * 1024 / files;
  for (std::size_t i = 0; i < files; ++i) {
    std::string data(per_file, 'x');
    for (std::size_t k = 0; k < per_file / 2; k += 8) {
      auto v = rng();
      std::memcpy(&data[k], &v, 8);
    }
    auto p = t / fmt::format("src/jdk8u-jre/lib/part{}/file{}.bin", i % 20, i);
    fs::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  auto archive = t / "jre.tar.gz";
  auto made = platform::run_capture({"tar", "-czf", archive.string(), "-C", (t / "src").string(), "jdk8u-jre"});
  if (!made || made->exit_code != 0) {
    std::fprintf(stderr, "tar could not make the archive\n");
    return 1;
  }
  std::printf("archive: %.1f MiB compressed, %zu MiB of content\n", fs::file_size(archive) / 1048576.0, mib);

  double ours = 1e9, theirs = 1e9;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(t / "a");
    fs::remove_all(t / "b");
    fs::create_directories(t / "a");
    fs::create_directories(t / "b");

    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(archive.c_str(), O_RDONLY);
    auto r = java::unpack_tar_gz(fd, t / "a");
    ::close(fd);
    ours = std::min(ours, seconds_since(t0));
    if (!r) {
      std::fprintf(stderr, "unpack failed: %s\n", r.error().c_str());
      return 1;
    }

    t0 = std::chrono::steady_clock::now();
    auto x = platform::run_capture({"tar", "-xzf", archive.string(), "-C", (t / "b").string()});
    theirs = std::min(theirs, seconds_since(t0));
    if (!x || x->exit_code != 0) return 1;
  }
  auto same = platform::run_capture({"diff", "-r", (t / "a").string(), (t / "b").string()});
  if (!same || same->exit_code != 0) {
    std::fprintf(stderr, "the two unpacked trees differ\n");
    return 1;
  }
  std::printf("launcher unpack: %.3f s   tar -xzf: %.3f s   ratio %.2f (best of 3)\n", ours, theirs, ours / theirs);
  return 0;
}
