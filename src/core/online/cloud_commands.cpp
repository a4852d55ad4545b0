/*
 * These commands connect the launcher to the cloud backup. A backup runs inside one working copy:
 * it finds the game folder, lists its files, plans within the limits, reads them and uploads the
 * map. A restore fetches the whole record, checks and decodes it, and only then writes to disk.
 */
#include "app/command_bodies.hpp"
#include "auth/account_frame.hpp"
#include "online/cloud_backup.hpp"
#include "online/cloud_requests.hpp"
#include "online/cloud_restore.hpp"
#include "online/relay.hpp"

namespace commands {

Result get_cloud_backup_meta(Context& ctx) {
  return online::relay_json(ctx, [](const std::string& base, const std::string& token) {
    return online::fetch_cloud_backup(base, token, true);
  });
}

Result backup_cloud_profile(Context& ctx) {
  return auth::with_working_copy(ctx, [](auth::TokenScope& scope) -> Result {
    auto game_dir = state::game_folder(scope.copy.settings);
    if (!game_dir) return fail(game_dir.error());
    auto view = online::look_at_profile(*game_dir);
    auto plan = online::plan_cloud_backup(view);
    auto files = online::read_backup_files(plan);
    // This tests what was read, not what was planned, so it also stops the upload when the planned
    // files vanished or grew in the meantime.
    if (files.empty()) return fail("Не найдено настроек (options.txt) или меток JourneyMap — сначала запустите игру");
    return online::relay_json_in(scope, [&files](const std::string& base, const std::string& token) {
      return online::upload_cloud_backup(base, token, files);
    });
  });
}

Result restore_cloud_profile(Context& ctx) {
  return auth::with_working_copy(ctx, [](auth::TokenScope& scope) -> Result {
    auto game_dir = state::game_folder(scope.copy.settings);
    if (!game_dir) return fail(game_dir.error());
    auto record = auth::with_auto_refresh<json::Value>(scope, [](const std::string& base, const std::string& token) {
      // The whole record is needed here, because the plan takes its data from "files".
      return online::fetch_cloud_backup(base, token, false);
    });
    if (!record) return fail(record.error());
    auto plan = online::plan_cloud_restore(*record);
    if (!plan) return fail(plan.error());
    auto outcome = online::run_cloud_restore(*game_dir, *plan);
    return ok_json(online::restore_answer(outcome, plan->updated_at));
  });
}

}  // namespace commands
