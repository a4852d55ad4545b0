/*
 * Speaks the framed JSON protocol over one connected stream. DiscordSocket::connect takes the
 * socket that discovery found and completes the handshake before handing it out; set_activity then
 * sends one command frame and reads one reply. Every exchange is built from send_frame and
 * recv_frame, each of which starts its own deadline. The free functions build the payloads and
 * bytes without any input or output, apart from the socket.
 */
#include "discord_presence/ipc.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "discord_presence/discovery.hpp"
#include "discord_presence/io.hpp"

namespace discord_presence {

namespace {

// Lowest byte first, whatever the machine's own byte order: 258 is written as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  // The step through unsigned char matters where char is signed: the byte 0x80 would otherwise
  // widen to 0xFFFFFF80 and overwrite the higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

// Opcode 1 with the payload "{}" gives ten bytes: 01 00 00 00, 02 00 00 00, then the two
// characters. The length counts bytes, not characters.
std::string encode_frame(std::uint32_t opcode, std::string_view payload) {
  std::string out;
  out.reserve(8 + payload.size());
  put_u32(out, opcode);
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

json::Value handshake_payload(std::string_view client_id) { return {{"client_id", client_id}, {"v", 1}}; }

std::string nonce_at(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return fmt::format("vh-mc-{}", ns < 0 ? 0 : ns);
}

json::Value set_activity_payload(const std::optional<json::Value>& activity, std::int64_t pid, std::string nonce) {
  json::Value args = {{"pid", pid}};
  // Without an activity the key is left out altogether rather than sent as null.
  if (activity) args["activity"] = *activity;
  return {{"args", std::move(args)}, {"cmd", "SET_ACTIVITY"}, {"nonce", std::move(nonce)}};
}

std::expected<DiscordSocket, std::string> DiscordSocket::connect(const IpcSettings& settings) {
  auto stream = connect_first(candidate_folders(settings.env, settings.fallback_folder), settings.os, settings.deadline);
  if (!stream) return std::unexpected(stream.error());
  // From here the stream belongs to socket, so a failed handshake gives it up on return and no
  // other place is tried.
  DiscordSocket socket(std::move(*stream), settings.deadline);
  if (auto h = socket.handshake(settings.client_id); !h) return std::unexpected(h.error());
  return socket;
}

DiscordSocket::DiscordSocket(platform::Fd stream, std::chrono::milliseconds deadline)
    : fd_(std::move(stream)), deadline_(deadline) {}

// The send and the read each get the full deadline, so a handshake can take up to twice deadline_.
std::expected<void, std::string> DiscordSocket::handshake(std::string_view client_id) {
  if (auto sent = send_frame(kOpHandshake, handshake_payload(client_id)); !sent) return sent;
  auto answer = recv_frame();
  if (!answer) return std::unexpected(answer.error());
  if (answer->opcode != kOpFrame) return std::unexpected(std::string(kHandshakeRejected));
  return {};
}

std::expected<void, std::string> DiscordSocket::send_frame(std::uint32_t opcode, const json::Value& payload) {
  return write_all(fd_.get(), encode_frame(opcode, json::dump_compact(payload)), Clock::now() + deadline_);
}

std::expected<Frame, std::string> DiscordSocket::recv_frame() {
  // One end time covers header and body together, so a slow header leaves less time for the
  // payload.
  auto until = Clock::now() + deadline_;
  char head[8];
  if (auto r = read_exact(fd_.get(), head, sizeof head, until); !r) return std::unexpected(r.error());
  Frame frame;
  frame.opcode = get_u32(head);
  std::uint32_t length = get_u32(head + 4);
  // Checked before the buffer is allocated, so a length sent by the peer cannot demand more than
  // 65536 bytes; exactly 65536 is still accepted.
  if (length > kMaxPayload) return std::unexpected(std::string(kFrameTooLarge));
  std::string body(length, '\0');
  if (auto r = read_exact(fd_.get(), body.data(), body.size(), until); !r) return std::unexpected(r.error());
  auto value = json::parse_value(body);
  if (!value) return std::unexpected(fmt::format("Discord IPC payload is not JSON: {}", value.error()));
  frame.payload = std::move(*value);
  return frame;
}

// Success means only that the frame was written. Reading the reply takes it out of the stream
// before the next command, at the cost of waiting up to deadline_ when none comes.
std::expected<void, std::string> DiscordSocket::set_activity(const std::optional<json::Value>& activity) {
  auto payload = set_activity_payload(activity, ::getpid(), nonce_at(std::chrono::system_clock::now()));
  if (auto sent = send_frame(kOpFrame, payload); !sent) return sent;
  (void)recv_frame();  // the client's answer is never examined, and a missing one is no failure
  return {};
}

}  // namespace discord_presence
