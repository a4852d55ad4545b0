#include "discord_presence/manager.hpp"

#include <algorithm>

#include "discord_presence/activity.hpp"

namespace discord_presence {

void DiscordPresenceManager::sync(bool active, const std::optional<std::string>& nickname,
                                  std::optional<std::uint32_t> players_online,
                                  std::optional<std::uint32_t> players_max) noexcept {
  try {
    auto guard = state_.lock();
    if (!guard) return;
    Fields& f = **guard;
    if (!active) {
      f.session_started_at.reset();
      if (f.socket) {
        DiscordSocket held = std::move(*f.socket);
        f.socket.reset();
        (void)held.set_activity(std::nullopt);
      }  // closed here, whatever the clear did
      return;
    }
    if (!f.session_started_at) f.session_started_at = std::max<std::int64_t>(0, settings_.now_seconds());
    auto activity = build_activity(settings_.web_address,
                                   presence_state_text(nickname, players_online, players_max), *f.session_started_at);
    if (f.socket) {
      if (f.socket->set_activity(activity)) return;
      f.socket.reset();  // the client went away or restarted: look for it once more
    }
    auto fresh = DiscordSocket::connect(settings_.ipc);
    if (fresh && fresh->set_activity(activity)) f.socket = std::move(*fresh);
  } catch (...) {
    // Nothing reaches the caller; the guard has marked the lock poisoned, so later calls do nothing.
  }
}

}  // namespace discord_presence
