/*
 * Answers the commands that query and stop the game: the game folder is resolved first, the
 * process work goes through run_blocking, and the outcome becomes JSON or a failure.
 */
#include <filesystem>

#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "minecraft/launch/process_control.hpp"

namespace commands {

Result is_game_running(Context& ctx) {
  auto dir = app::game_folder_of(ctx);
  if (!dir) return fail(dir.error());
  auto pid = run_blocking([&] { return minecraft::find_running_game_pid(*dir); });
  if (!pid) return fail(pid.error());
  return ok_json(minecraft::game_running_status_doc(*pid));
}

Result stop_game(Context& ctx) {
  auto dir = app::game_folder_of(ctx);
  if (!dir) return fail(dir.error());
  auto stopped = run_blocking([&] { return minecraft::stop_running_game(*dir); });
  if (!stopped) return fail(stopped.error());
  // The outer result is that of run_blocking, the inner one that of stop_running_game; both must
  // hold before the double dereference below.
  if (!*stopped) return fail(stopped->error());
  return ok_json(json::Doc(**stopped));
}

}  // namespace commands
