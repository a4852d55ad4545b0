// The link to a chat-app (Discord) client on this machine: one connected, handshaken Unix-domain stream.
// A frame is an 8-byte header (opcode, then payload length, both u32 little-endian) and a JSON payload,
// written compact with its object keys in byte order. The one command is SET_ACTIVITY.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "discord_presence/discovery.hpp"
#include "json/strict.hpp"
#include "platform/fd.hpp"
#include "platform/folders.hpp"
#include "platform/target_os.hpp"

namespace discord_presence {

inline constexpr std::uint32_t kOpHandshake = 0;
inline constexpr std::uint32_t kOpFrame = 1;  // commands, and the only accepted answer to the handshake
inline constexpr std::uint32_t kMaxPayload = 65536;
inline constexpr std::chrono::milliseconds kFrameDeadline{3000};

inline constexpr std::string_view kHandshakeRejected = "Discord handshake rejected";
inline constexpr std::string_view kFrameTooLarge = "Discord IPC frame too large";

struct Frame {
  std::uint32_t opcode = 0;
  json::Value payload;
};

struct IpcSettings {
  std::string client_id;  // the application id, sent as a JSON string
  platform::TargetOs os = platform::host_os();
  platform::EnvLookup env = platform::process_env;
  std::filesystem::path fallback_folder = kFallbackFolder;
  std::chrono::milliseconds deadline = kFrameDeadline;  // the connect, and each frame sent or read as a whole
};

std::string encode_frame(std::uint32_t opcode, std::string_view payload);
json::Value handshake_payload(std::string_view client_id);
// "vh-mc-" and the nanoseconds since the Unix epoch (0 before it).
std::string nonce_at(std::chrono::system_clock::time_point t);
// SET_ACTIVITY for this process; without an activity it clears the one shown.
json::Value set_activity_payload(const std::optional<json::Value>& activity, std::int64_t pid, std::string nonce);

class DiscordSocket {
 public:
  // Searches the candidate folders; the first socket that connects ends the search, even when its handshake
  // then fails. Errors: "Discord IPC socket not found", the handshake's error.
  static std::expected<DiscordSocket, std::string> connect(const IpcSettings& settings);

  // A connected stream, not yet handshaken.
  DiscordSocket(platform::Fd stream, std::chrono::milliseconds deadline);

  // Sends the handshake and accepts only an answer of opcode 1 with a valid JSON payload.
  std::expected<void, std::string> handshake(std::string_view client_id);
  std::expected<void, std::string> send_frame(std::uint32_t opcode, const json::Value& payload);
  // A length over kMaxPayload is refused and its payload left in the stream.
  std::expected<Frame, std::string> recv_frame();
  // Sends SET_ACTIVITY, then reads one answer and discards it whatever happens to it: the result is the send's.
  std::expected<void, std::string> set_activity(const std::optional<json::Value>& activity);

 private:
  platform::Fd fd_;
  std::chrono::milliseconds deadline_;
};

}  // namespace discord_presence
