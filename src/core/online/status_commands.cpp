#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "online/server_status.hpp"

namespace commands {

Result get_server_status(Context& ctx) {
  std::string base;
  {
    auto g = ctx.state.lock();
    if (!g) return fail(g.error());
    base = (*g)->settings.mc_auth_url;
  }
  const std::string host = ctx.config.endpoints.game_server_host;
  auto status = run_blocking([&] { return online::fetch_server_status(base, host); });
  if (!status) return fail(status.error());
  if (!*status) return fail(status->error());
  return ok_json(**status);
}

}  // namespace commands
