#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "minecraft/launch/pipeline.hpp"
#include "minecraft/files/repair.hpp"

namespace commands {

namespace {

// The settings as they are now; later changes reach the next run only.
std::expected<state::LauncherSettings, std::string> settings_copy(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return std::unexpected(g.error());
  return (*g)->settings;
}

Result flatten(std::expected<Result, std::string> r) {
  if (!r) return fail(r.error());
  return *r;
}

}  // namespace

Result launch_game(Context& ctx, auth::McSessionResponse session) {
  auto settings = settings_copy(ctx);
  if (!settings) return fail(settings.error());
  return flatten(run_blocking([&]() -> Result {
    auto r = minecraft::sync_and_launch(ctx.shell, ctx.config, std::move(*settings), std::move(session));
    if (!r) return fail(r.error());
    return ok_null();
  }));
}

Result repair_client(Context& ctx) {
  auto settings = settings_copy(ctx);
  if (!settings) return fail(settings.error());
  return flatten(run_blocking([&]() -> Result {
    auto report = minecraft::repair_client_files(ctx.config, *settings);
    if (!report) return fail(report.error());
    return minecraft::repair_report_json(*report);
  }));
}

Result get_optional_mods(Context& ctx) {
  std::string base;
  {
    auto g = ctx.state.lock();
    if (!g) return fail(g.error());
    base = (*g)->settings.mc_auth_url;
  }
  return flatten(run_blocking([&]() -> Result {
    auto mods = minecraft::fetch_optional_mods(base);
    if (!mods) return fail(mods.error());
    return ok_json(minecraft::optional_mods_doc(*mods));
  }));
}

}  // namespace commands
