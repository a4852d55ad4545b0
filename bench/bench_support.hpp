// What every benchmark needs: reproducible bytes, best-of-N timing, and running the tool we compare against.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline std::string random_bytes(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string out(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

inline void must(bool ok, const std::string& what) {
  if (!ok) {
    fmt::print(stderr, "bench failed: {}\n", what);
    std::exit(1);
  }
}

// `fresh` runs untimed before each round: every round writes new files, since replacing existing ones makes
// some file systems write back data at the rename (ext4's auto_da_alloc), which would favour whoever came first.
inline double best_ms(int rounds, const std::function<void()>& f, const std::function<void()>& fresh = {}) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    if (fresh) fresh();
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

inline void run_tool(const std::vector<std::string>& argv) {
  auto out = platform::run_capture(argv);
  must(out && out->exit_code == 0, argv[0] + (out ? ": " + out->err : ": " + out.error()));
}

}  // namespace bench
