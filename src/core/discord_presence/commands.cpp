/*
 * Passes one presence update to the manager on the calling thread and turns an exception into a
 * failed Result.
 */
#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"

namespace commands {

Result sync_discord_presence(Context& ctx, bool active, std::optional<std::string> nickname,
                             std::optional<std::uint32_t> players_online, std::optional<std::uint32_t> players_max) {
  // The lambda returns true because run_blocking does not accept a void callable.
  auto done = run_blocking([&] {
    ctx.discord.sync(active, nickname, players_online, players_max);
    return true;
  });
  if (!done) return fail(done.error());
  return ok_null();
}

}  // namespace commands
