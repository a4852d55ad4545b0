/*
 * Three commands that help the player after a crash: open the latest log, open the folder with the
 * crash reports, or return a diagnosis as JSON. Each first takes a copy of the settings it needs
 * and then works from that copy. Errors are returned as texts for the player.
 */
#include <fmt/format.h>

#include <system_error>

#include "app/command_bodies.hpp"
#include "minecraft/crash/diagnosis.hpp"
#include "platform/fs.hpp"

namespace commands {

namespace fs = std::filesystem;

namespace {

struct CrashSettings {
  fs::path game_dir;
  std::uint32_t ram_mb;
};

// The lock lasts only until this function returns, so the slower file reading and the calls to the
// shell run without holding the state.
std::expected<CrashSettings, std::string> copy_settings(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return std::unexpected(g.error());
  auto game_dir = state::game_folder((*g)->settings);
  if (!game_dir) return std::unexpected(game_dir.error());
  return CrashSettings{std::move(*game_dir), (*g)->settings.ram_mb};
}

bool is_dir(const fs::path& p) {
  // With the error code a missing or unreadable path reads as false instead of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

Result open_latest_log(Context& ctx) {
  auto s = copy_settings(ctx);
  if (!s) return fail(s.error());
  fs::path log = s->game_dir / "logs" / "latest.log";
  std::error_code ec;
  if (!fs::exists(log, ec)) return fail("Файл logs/latest.log ещё не создан — сначала запустите игру");
  if (auto opened = ctx.shell.open(platform::path_text(log)); !opened)
    return fail(fmt::format("Не удалось открыть лог: {}", opened.error()));
  return ok_null();
}

Result open_crash_reports_dir(Context& ctx) {
  auto s = copy_settings(ctx);
  if (!s) return fail(s.error());
  // Falls back from crash-reports to logs to the game folder itself, so there is a target even
  // before the first crash.
  fs::path target = s->game_dir;
  if (is_dir(s->game_dir / "crash-reports"))
    target = s->game_dir / "crash-reports";
  else if (is_dir(s->game_dir / "logs"))
    target = s->game_dir / "logs";
  if (auto opened = ctx.shell.open(platform::path_text(target)); !opened)
    return fail(fmt::format("Не удалось открыть папку крашей: {}", opened.error()));
  return ok_null();
}

Result get_crash_tail(Context& ctx) {
  auto s = copy_settings(ctx);
  if (!s) return fail(s.error());
  return ok_json(minecraft::crash_report_info_doc(minecraft::diagnose_crash(s->game_dir, s->ram_mb, ctx.config.os)));
}

}  // namespace commands
