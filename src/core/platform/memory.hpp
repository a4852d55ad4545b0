// The computer's total memory, for the memory recommendation and the graphics presets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/target_os.hpp"

namespace platform {

inline constexpr std::uint64_t kFallbackMemoryMb = 16384;

// macOS: the output of `sysctl -n hw.memsize` (bytes). Unicode white space around the number is allowed,
// an optional "+", digits only, within u64. Invalid UTF-8 or anything else: nothing.
std::optional<std::uint64_t> parse_sysctl_memsize(std::string_view output);
// Linux: the "MemTotal:" line of /proc/meminfo (kB), as bytes.
std::optional<std::uint64_t> parse_proc_meminfo(std::string_view text);

// Total memory in MiB; 16384 when it cannot be read. Never fails.
std::uint64_t detect_total_memory_mb(TargetOs os);

// The game memory recommended for a computer with `total_mb` MiB.
std::uint32_t recommended_ram_mb(std::uint64_t total_mb);

}  // namespace platform
