// What the chat-app client shows while the game runs: the texts, the two links and the start time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/strict.hpp"

namespace discord_presence {

// The second line: counts and nickname when both counts are known and the maximum is not 0, else the
// nickname, else the server's description. An empty nickname counts as none; one of spaces does not.
std::string presence_state_text(const std::optional<std::string>& nickname, std::optional<std::uint32_t> players_online,
                                std::optional<std::uint32_t> players_max);

// `web_address` is the game server's address without a trailing "/"; `started_at` is Unix seconds.
json::Value build_activity(std::string_view web_address, std::string state_text, std::int64_t started_at);

}  // namespace discord_presence
