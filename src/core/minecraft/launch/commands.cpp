/*
 * Runs the launch, the repair and the optional-mods listing as commands. Each one copies the
 * settings first and fails at once if that is impossible, then does the slow work inside
 * run_blocking, where an error text becomes a failed Result.
 */
#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "minecraft/launch/pipeline.hpp"
#include "minecraft/files/repair.hpp"

namespace commands {

Result launch_game(Context& ctx, auth::McSessionResponse session) {
  auto settings = app::settings_copy(ctx);
  if (!settings) return fail(settings.error());
  return flatten(run_blocking([&]() -> Result {
    // settings and session are moved out through references to this function's locals, so the work
    // may run only once and must end before the function returns.
    auto r = minecraft::sync_and_launch(ctx.shell, ctx.config, std::move(*settings), std::move(session));
    if (!r) return fail(r.error());
    return ok_null();
  }));
}

Result repair_client(Context& ctx) {
  auto settings = app::settings_copy(ctx);
  if (!settings) return fail(settings.error());
  return flatten(run_blocking([&]() -> Result {
    auto report = minecraft::repair_client_files(ctx.config, *settings);
    if (!report) return fail(report.error());
    // Already JSON text, so it is returned as it is, without ok_json.
    return minecraft::repair_report_json(*report);
  }));
}

Result get_optional_mods(Context& ctx) {
  auto settings = app::settings_copy(ctx);
  if (!settings) return fail(settings.error());
  return flatten(run_blocking([&]() -> Result {
    auto mods = minecraft::fetch_optional_mods(settings->mc_auth_url);
    if (!mods) return fail(mods.error());
    return ok_json(minecraft::optional_mods_doc(*mods));
  }));
}

}  // namespace commands
