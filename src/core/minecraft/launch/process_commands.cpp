#include <filesystem>

#include "app/command_bodies.hpp"
#include "commands/runtime.hpp"
#include "minecraft/launch/process_control.hpp"

namespace commands {

namespace {

std::expected<std::filesystem::path, std::string> game_dir_of(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return std::unexpected(g.error());
  return state::game_folder((*g)->settings);
}

}  // namespace

Result is_game_running(Context& ctx) {
  auto dir = game_dir_of(ctx);
  if (!dir) return fail(dir.error());
  auto pid = run_blocking([&] { return minecraft::find_running_game_pid(*dir); });
  if (!pid) return fail(pid.error());
  return ok_json(minecraft::game_running_status_doc(*pid));
}

Result stop_game(Context& ctx) {
  auto dir = game_dir_of(ctx);
  if (!dir) return fail(dir.error());
  auto stopped = run_blocking([&] { return minecraft::stop_running_game(*dir); });
  if (!stopped) return fail(stopped.error());
  if (!*stopped) return fail(stopped->error());
  return ok_json(json::Doc(**stopped));
}

}  // namespace commands
