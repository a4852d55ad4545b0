#include "commands/bodies.hpp"

namespace commands {

Result login_varnholt(Context&) { return not_implemented("login_varnholt"); }

Result refresh_mc_session(Context&) { return not_implemented("refresh_mc_session"); }

Result logout_varnholt(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  (*g)->tokens = {};
  // The tokens stay cleared in memory even when the write fails.
  if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
  return ok_null();
}

}  // namespace commands
