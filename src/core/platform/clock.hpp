// The wall clock in the unit the launcher stores and sends.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Unix seconds now; a clock before 1970 counts as 0.
inline std::int64_t unix_now() {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

}  // namespace platform
