// The presence shown in a chat-app client: one lock around the session's start time and the open socket,
// held across each whole exchange (discovery and handshake included). It never polls and reports nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "discord_presence/ipc.hpp"
#include "platform/clock.hpp"
#include "state/poisonable.hpp"

namespace discord_presence {

struct PresenceSettings {
  IpcSettings ipc;
  std::string web_address;  // the game server's address, no trailing "/": the activity's image and links
  std::function<std::int64_t()> now_seconds = platform::unix_now;
};

class DiscordPresenceManager {
 public:
  // No identity: for tests that never show an activity. The launcher passes its built-in values.
  DiscordPresenceManager() : DiscordPresenceManager(PresenceSettings{}) {}
  explicit DiscordPresenceManager(PresenceSettings settings)
      : settings_(std::move(settings)), state_(Fields{}) {}

  // Active: keeps the start time of the session (across reconnections), sends the activity on the held socket,
  // and after a failure there connects once more. Inactive: forgets the start time and, with a socket held,
  // clears the activity and closes the socket. A poisoned lock does nothing.
  void sync(bool active, const std::optional<std::string>& nickname, std::optional<std::uint32_t> players_online,
            std::optional<std::uint32_t> players_max) noexcept;

 private:
  struct Fields {
    std::optional<std::int64_t> session_started_at;
    std::optional<DiscordSocket> socket;  // only while session_started_at is set
  };

  PresenceSettings settings_;
  state::Poisonable<Fields> state_;
};

}  // namespace discord_presence
