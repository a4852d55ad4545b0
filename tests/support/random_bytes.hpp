// Filler bytes for transfer and signature tests: the same seed always gives the same bytes.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace testing_support {

inline std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

}  // namespace testing_support
