// The Discord presence: one lock around the session start, the update counter and the socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/poisonable.hpp"

namespace discord_presence {

struct PresenceState {
  std::optional<std::int64_t> session_start;
  std::uint64_t update_counter = 0;
  int socket = -1;  // no socket
};

class DiscordPresenceManager {
 public:
  DiscordPresenceManager() : state_(PresenceState{}) {}

  // Shows or clears the player's activity. Reports nothing; a poisoned lock does nothing.
  void sync(bool active, const std::optional<std::string>& nickname, std::optional<std::uint32_t> players_online,
            std::optional<std::uint32_t> players_max);

 private:
  state::Poisonable<PresenceState> state_;
};

}  // namespace discord_presence
