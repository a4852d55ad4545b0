#include "discord_presence/manager.hpp"

#include <unistd.h>

namespace discord_presence {

void DiscordPresenceManager::sync(bool active, const std::optional<std::string>&, std::optional<std::uint32_t>,
                                  std::optional<std::uint32_t>) {
  auto g = state_.lock();
  if (!g) return;
  if (!active) {
    (*g)->session_start.reset();
    if ((*g)->socket >= 0) {
      ::close((*g)->socket);
      (*g)->socket = -1;
    }
  }
  // Talking to the Discord client arrives with the presence feature; until then nothing is shown.
}

}  // namespace discord_presence
