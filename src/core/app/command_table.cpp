// The command table: names, kinds and argument extraction, in the order the page's contract lists them.
// Arguments are read one by one; the first that cannot be had answers and the body does not run.
#include "app/command_bodies.hpp"

namespace commands {

// Evaluates expr once into name_arg, returns its error from the enclosing lambda when the read
// failed, and otherwise moves the value into a local called name. The test looks only at the outer
// result, so an empty optional inside a successful read still goes on to the body. It expands to
// several statements and declares two variables, so it can't serve as the body of an unbraced if,
// and the lambda using it must return Result.
#define ARG(name, expr)                                 \
  auto name##_arg = (expr);                             \
  if (!name##_arg) return fail(std::move(name##_arg).error()); \
  auto name = std::move(*name##_arg)

// Each add ties the name the page calls to a Kind and a handler taking the context and the
// arguments. The quoted names, and the quoted argument names inside the handlers, are the page's
// side of the contract: a C++ body or local can be renamed freely, a string can't.
CommandTable<Context> launcher_commands() {
  CommandTable<Context> t;
  using enum Kind;
  // Adapts a body that needs only the context to the two-argument handler shape. The function
  // pointer is captured by value, so the handler stays valid after this function returns. Whatever
  // arguments come along are not looked at.
  auto none = [](Result (*body)(Context&)) { return [body](Context& c, const Args&) { return body(c); }; };

  t.add("get_launcher_state", Sync, none(get_launcher_state));
  t.add("save_settings", Sync, [](Context& c, const Args& a) -> Result {
    // The reader turns the whole argument into LauncherSettings. The body assigns the result over
    // the stored settings without merging, so the page has to send the full set.
    ARG(settings, a.required<state::LauncherSettings>("settings", state::read_settings));
    return save_settings(c, std::move(settings));
  });
  t.add("get_visual_packs_state", Sync, none(get_visual_packs_state));
  t.add("apply_graphics_preset", Async, [](Context& c, const Args& a) -> Result {
    ARG(preset, a.string("preset"));
    return apply_graphics_preset(c, preset);
  });
  t.add("show_main_window", Sync, none(show_main_window));
  t.add("apply_visual_pack", Async, [](Context& c, const Args& a) -> Result {
    ARG(kind, a.string("kind"));
    ARG(pack_id, a.string("packId"));
    // Both arguments are strings, so swapping them would still compile.
    return apply_visual_pack(c, kind, pack_id);
  });
  t.add("open_game_dir", Sync, none(open_game_dir));
  t.add("open_latest_log", Sync, none(open_latest_log));
  t.add("open_crash_reports_dir", Sync, none(open_crash_reports_dir));
  t.add("get_crash_tail", Sync, none(get_crash_tail));
  t.add("update_tray_status", Sync, [](Context& c, const Args& a) -> Result {
    ARG(online, a.opt_u32("online"));
    ARG(max_players, a.opt_u32("maxPlayers"));
    ARG(latency_ms, a.opt_u64("latencyMs"));
    ARG(server_online, a.boolean("serverOnline"));
    ARG(game_running, a.boolean("gameRunning"));
    // Neighbouring parameters share types: online with max_players, server_online with
    // game_running. A swap would compile and show wrong figures in the tray, so keep this order in
    // step with the body's signature.
    return update_tray_status(c, online, max_players, latency_ms, server_online, game_running);
  });
  t.add("repair_client", Async, none(repair_client));
  t.add("open_external_url", Sync, [](Context& c, const Args& a) -> Result {
    // Only the presence and type of the argument are settled here; which links may be opened is
    // decided by is_openable_link in the body.
    ARG(url, a.string("url"));
    return open_external_url(c, url);
  });
  t.add("open_player_cabinet", Async, none(open_player_cabinet));
  t.add("sync_discord_presence", Async, [](Context& c, const Args& a) -> Result {
    ARG(active, a.boolean("active"));
    ARG(nickname, a.opt_string("nickname"));
    ARG(players_online, a.opt_u32("playersOnline"));
    ARG(players_max, a.opt_u32("playersMax"));
    return sync_discord_presence(c, active, std::move(nickname), players_online, players_max);
  });
  t.add("login_varnholt", Async, none(login_varnholt));
  t.add("logout_varnholt", Sync, none(logout_varnholt));
  t.add("refresh_mc_session", Async, none(refresh_mc_session));
  t.add("set_mc_nickname", Async, [](Context& c, const Args& a) -> Result {
    ARG(nickname, a.string("nickname"));
    return set_mc_nickname(c, nickname);
  });
  t.add("upload_skin", Async, [](Context& c, const Args& a) -> Result {
    ARG(png, a.string("pngBase64"));
    ARG(model, a.string("model"));
    // The image text can be large and is not needed here afterwards, so it is moved rather than
    // copied.
    return upload_skin(c, std::move(png), std::move(model));
  });
  t.add("delete_skin", Async, none(delete_skin));
  t.add("import_skin_by_username", Async, [](Context& c, const Args& a) -> Result {
    ARG(username, a.string("username"));
    return import_skin_by_username(c, username);
  });
  t.add("get_cloud_backup_meta", Async, none(get_cloud_backup_meta));
  t.add("backup_cloud_profile", Async, none(backup_cloud_profile));
  t.add("restore_cloud_profile", Async, none(restore_cloud_profile));
  t.add("get_server_status", Async, none(get_server_status));
  t.add("list_local_screenshots", Async, none(list_local_screenshots));
  t.add("read_local_screenshot", Async, [](Context& c, const Args& a) -> Result {
    ARG(filename, a.string("filename"));
    return read_local_screenshot(c, filename);
  });
  t.add("open_screenshots_dir", Sync, none(open_screenshots_dir));
  t.add("upload_screenshot", Async, [](Context& c, const Args& a) -> Result {
    ARG(image, a.string("imageBase64"));
    ARG(caption, a.string("caption"));
    ARG(publish, a.boolean("publishToGallery"));
    return upload_screenshot(c, std::move(image), std::move(caption), publish);
  });
  t.add("delete_gallery_screenshot", Async, [](Context& c, const Args& a) -> Result {
    ARG(id, a.string("id"));
    return delete_gallery_screenshot(c, id);
  });
  t.add("get_gallery", Async, none(get_gallery));
  t.add("send_native_notification", Async, [](Context& c, const Args& a) -> Result {
    ARG(title, a.string("title"));
    ARG(body, a.string("body"));
    return send_native_notification(c, std::move(title), std::move(body));
  });
  t.add("get_optional_mods", Async, none(get_optional_mods));
  t.add("is_game_running", Async, none(is_game_running));
  t.add("stop_game", Async, none(stop_game));
  t.add("launch_game", Async, [](Context& c, const Args& a) -> Result {
    ARG(session, a.required<auth::McSessionResponse>("session", auth::read_session));
    // The session comes from the page as an argument and is converted by auth::read_session before
    // launch_game sees it; the saved tokens play no part at this step.
    return launch_game(c, std::move(session));
  });
  t.add("install_update", Async, none(install_update));
  t.add("check_update", Async, none(check_update));
  return t;
}

}  // namespace commands
