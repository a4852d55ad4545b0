// The Minecraft Server List Ping (the 1.7.10 status exchange) with the game server, timed.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace online {

inline constexpr std::uint32_t kMaxSlpPacketBytes = 262'144;

// The protocol's VarInt from a byte source: 7 bits a byte, least significant first, at most 5 bytes (the fifth
// must end it; only its low 4 bits fit). Nothing when a byte cannot be had or the encoding runs on.
std::optional<std::uint32_t> read_varint(const std::function<std::optional<std::uint8_t>()>& next_byte);
void append_varint(std::string& out, std::uint32_t value);

// The handshake (protocol 5, next state status) followed by the status request, as one buffer.
std::string handshake_and_status_request(std::string_view host, std::uint16_t port);
// The ping: id 0x01 with the time as a signed 64-bit big-endian number.
std::string ping_packet(std::int64_t unix_ms);

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};
// The first address of host and port, or nothing.
using Resolver = std::function<std::optional<SocketAddress>(const std::string& host, std::uint16_t port)>;
std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port);

// Each step waits its own limit at most, and the whole ping (look-up, connection, handshake, status, pong) ends
// by `deadline` after it began: three step limits, so with the 6 s status request the command answers before
// the page's next 15 s poll, and a server that trickles bytes cannot hold a thread longer.
struct PingOptions {
  std::chrono::milliseconds resolve_timeout{2500};
  std::chrono::milliseconds connect_timeout{2500};
  std::chrono::milliseconds io_timeout{2500};  // each wait for a read or a write
  std::chrono::milliseconds deadline{7500};
  Resolver resolve = resolve_first;
};

// The name look-up cannot be cancelled: it runs on a thread of its own, and a caller whose time is up leaves it
// behind. At most this many look-ups may be outstanding; a ping that finds them all taken answers nothing at
// once. A look-up that works comes back in milliseconds, so in practice only hung ones fill them.
inline constexpr int kMaxPendingLookups = 4;
int pending_lookup_count();

// Milliseconds (at least 1) from sending the ping to its pong, or nothing on any failure. Calls run side by
// side, each on its own connection.
std::optional<std::uint64_t> measure_mc_slp_ping_ms(const std::string& host, std::uint16_t port,
                                                    const PingOptions& options = {});

}  // namespace online
