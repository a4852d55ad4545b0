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

struct PingOptions {
  std::chrono::milliseconds resolve_timeout{2500};
  std::chrono::milliseconds connect_timeout{2500};
  std::chrono::milliseconds io_timeout{2500};  // each read and each write
  Resolver resolve = resolve_first;
};

// Milliseconds (at least 1) from sending the ping to its pong, or nothing on any failure. One ping at a time in
// the process: a call while another is running, or while the name lookup of an earlier one has not come back
// (a resolver that hangs is left behind after resolve_timeout), answers nothing at once.
std::optional<std::uint64_t> measure_mc_slp_ping_ms(const std::string& host, std::uint16_t port,
                                                    const PingOptions& options = {});

}  // namespace online
