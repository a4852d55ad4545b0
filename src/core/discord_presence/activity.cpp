/*
 * Builds what is shown for the running game: one function chooses the state line, and the other
 * places that finished line in a JSON object with its texts, start time, image and buttons.
 */
#include "discord_presence/activity.hpp"

#include <fmt/format.h>

namespace discord_presence {

std::string presence_state_text(const std::optional<std::string>& nickname, std::optional<std::uint32_t> players_online,
                                std::optional<std::uint32_t> players_max) {
  bool has_nickname = nickname && !nickname->empty();
  // With 3 online, a maximum of 20 and the nickname "Alex" this gives "Онлайн 3/20 · Alex".
  if (players_online && players_max && *players_max != 0) {
    if (has_nickname) return fmt::format("Онлайн {}/{} · {}", *players_online, *players_max, *nickname);
    return fmt::format("Онлайн {}/{}", *players_online, *players_max);
  }
  if (has_nickname) return fmt::format("Игрок: {}", *nickname);
  return "Minecraft 1.7.10 · Приватный сервер";
}

json::Value build_activity(std::string_view web_address, std::string state_text, std::int64_t started_at) {
  // Copied into a string so the paths can be appended with +. They begin with "/", so an address
  // ending in "/" would give "//map/".
  std::string web(web_address);
  json::Value buttons = json::Value::array();
  buttons.push_back({{"label", "Карта мира"}, {"url", web + "/map/"}});
  buttons.push_back({{"label", "Портал сервера"}, {"url", web}});
  return {
      {"assets",
       {{"large_image", web + "/yggdrasil/textures/icon/brightmoor.png"}, {"large_text", "Varnholt Brightmoor #1"}}},
      {"buttons", std::move(buttons)},
      {"details", "Играет на Varnholt Brightmoor #1"},
      {"state", std::move(state_text)},
      {"timestamps", {{"start", started_at}}},
      {"type", 0},
  };
}

}  // namespace discord_presence
