// The bodies of the 39 commands, each defined in its own module's *_commands.cpp.
// Arguments arrive already extracted and typed; every body answers its value or its error text.
// Asynchronous bodies run on a runtime task and wrap their blocking work in run_blocking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/context.hpp"
#include "auth/session_record.hpp"
#include "commands/command.hpp"
#include "commands/table.hpp"
#include "state/settings.hpp"

namespace commands {

using Context = app::Context;

// The launcher's 39 commands.
CommandTable<Context> launcher_commands();

// Launcher state and settings (app/launcher_commands.cpp)
Result get_launcher_state(Context& ctx);
Result save_settings(Context& ctx, state::LauncherSettings settings);

// Window, tray, folders, links, notifications (app/shell_commands.cpp)
Result show_main_window(Context& ctx);
Result open_game_dir(Context& ctx);
Result open_external_url(Context& ctx, const std::string& url);
Result update_tray_status(Context& ctx, std::optional<std::uint32_t> online, std::optional<std::uint32_t> max_players,
                          std::optional<std::uint64_t> latency_ms, bool server_online, bool game_running);
Result send_native_notification(Context& ctx, std::string title, std::string body);

// Graphics presets and packs (minecraft/options/visual_commands.cpp)
Result get_visual_packs_state(Context& ctx);
Result apply_graphics_preset(Context& ctx, const std::string& preset);
Result apply_visual_pack(Context& ctx, const std::string& kind, const std::string& pack_id);

// Crash diagnosis (minecraft/crash/commands.cpp)
Result open_latest_log(Context& ctx);
Result open_crash_reports_dir(Context& ctx);
Result get_crash_tail(Context& ctx);

// Launch, repair, optional mods (minecraft/launch/commands.cpp)
Result launch_game(Context& ctx, auth::McSessionResponse session);
Result repair_client(Context& ctx);
Result get_optional_mods(Context& ctx);

// Game process (minecraft/launch/process_commands.cpp)
Result is_game_running(Context& ctx);
Result stop_game(Context& ctx);

// Sign-in and session (auth/session_commands.cpp)
Result login_varnholt(Context& ctx);
Result logout_varnholt(Context& ctx);
Result refresh_mc_session(Context& ctx);

// Nickname, cabinet, skins (online/profile_commands.cpp)
Result set_mc_nickname(Context& ctx, const std::string& nickname);
Result open_player_cabinet(Context& ctx);
Result upload_skin(Context& ctx, std::string png_base64, std::string model);
Result delete_skin(Context& ctx);
Result import_skin_by_username(Context& ctx, const std::string& username);

// Screenshots and gallery (online/media_commands.cpp)
Result list_local_screenshots(Context& ctx);
Result read_local_screenshot(Context& ctx, const std::string& filename);
Result open_screenshots_dir(Context& ctx);
Result upload_screenshot(Context& ctx, std::string image_base64, std::string caption, bool publish_to_gallery);
Result delete_gallery_screenshot(Context& ctx, const std::string& id);
Result get_gallery(Context& ctx);

// Cloud backup (online/cloud_commands.cpp)
Result get_cloud_backup_meta(Context& ctx);
Result backup_cloud_profile(Context& ctx);
Result restore_cloud_profile(Context& ctx);

// Server status (online/status_commands.cpp)
Result get_server_status(Context& ctx);

// Discord presence (discord_presence/commands.cpp)
Result sync_discord_presence(Context& ctx, bool active, std::optional<std::string> nickname,
                             std::optional<std::uint32_t> players_online, std::optional<std::uint32_t> players_max);

// Self-update (updater/commands.cpp)
Result check_update(Context& ctx);
Result install_update(Context& ctx);

}  // namespace commands
