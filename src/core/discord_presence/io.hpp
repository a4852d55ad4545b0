// Socket calls for the IPC link, each bounded by a deadline for the whole transfer rather than per system
// call, so a peer that trickles bytes cannot hold a caller (and the presence lock) for longer.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace discord_presence {

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kTimedOut = "Discord IPC timed out";
inline constexpr std::string_view kStreamEnded = "Discord IPC connection closed";

// A Unix-domain stream socket, closed on exec, whose writes to a vanished peer fail instead of signalling.
std::optional<platform::Fd> open_unix_stream();

// Writes all of `bytes` before `until`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes, Clock::time_point until);
// Reads exactly `n` bytes into `out` before `until`, and nothing beyond them.
std::expected<void, std::string> read_exact(int fd, char* out, std::size_t n, Clock::time_point until);

}  // namespace discord_presence
