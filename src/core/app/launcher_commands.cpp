#include "app/command_bodies.hpp"
#include "platform/memory.hpp"

namespace commands {

Result get_launcher_state(Context& ctx) {
  // Probed before taking the lock: nobody waits on the state for a child process.
  std::uint64_t total_mb = platform::detect_total_memory_mb(ctx.config.os);
  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  json::Doc snapshot = json::Doc::object();
  snapshot["settings"] = state::settings_doc((*g)->settings);
  snapshot["hasTokens"] = (*g)->tokens.access_token.has_value();
  snapshot["appVersion"] = ctx.config.app_version;
  snapshot["systemRamMb"] = total_mb;
  snapshot["recommendedRamMb"] = platform::recommended_ram_mb(total_mb);
  return ok_json(snapshot);
}

Result save_settings(Context& ctx, state::LauncherSettings settings) {
  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  (*g)->settings = settings;
  // The new settings stay in memory even when the write fails; the next good save writes them.
  if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
  return state::settings_compact(settings);
}

}  // namespace commands
