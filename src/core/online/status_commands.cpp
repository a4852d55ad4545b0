/*
 * Answers the status command from the configured service address and game host, fetching inside
 * run_blocking.
 */
#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "online/server_status.hpp"

namespace commands {

Result get_server_status(Context& ctx) {
  auto settings = app::settings_copy(ctx);
  if (!settings) return fail(settings.error());
  const std::string host = ctx.config.endpoints.game_server_host;
  auto status = run_blocking([&] { return online::fetch_server_status(settings->mc_auth_url, host); });
  if (!status) return fail(status.error());
  // Two layers of failure: the outer is run_blocking's own, this one the fetch's.
  if (!*status) return fail(status->error());
  return ok_json(**status);
}

}  // namespace commands
