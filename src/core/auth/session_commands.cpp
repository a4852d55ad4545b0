#include <fmt/format.h>

#include "auth/account_frame.hpp"
#include "auth/api.hpp"
#include "auth/browser_signin.hpp"
#include "app/command_bodies.hpp"

namespace commands {

Result login_varnholt(Context& ctx) {
  std::string theme;
  {
    auto g = ctx.state.lock();
    if (!g) return fail(g.error());
    theme = (*g)->settings.theme;
  }
  auth::SigninOptions options;
  options.console_url = ctx.config.endpoints.auth_console_url;
  options.api_url = ctx.config.endpoints.auth_api_url;
  options.open = [&ctx](const std::string& url) { return ctx.shell.open(url); };
  auto signed_in = run_blocking([&] { return auth::login_with_browser_pkce(theme, options); });
  if (!signed_in) return fail(signed_in.error());
  if (!*signed_in) return fail(signed_in->error());
  const state::StoredTokens tokens = **signed_in;

  std::string base;
  {
    auto g = ctx.state.lock();
    if (!g) return fail(g.error());
    (*g)->tokens = tokens;
    // The new tokens stay in memory when the write fails; the next good save writes them.
    if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
    base = (*g)->settings.mc_auth_url;
  }
  // No refresh wrapper: the token is brand new, and an expired-session record is answered as it is.
  auto session = run_blocking([&] { return auth::fetch_mc_session(base, *tokens.access_token); });
  if (!session) return fail(session.error());
  if (!*session) return fail(session->error());
  return ok_json(auth::session_doc((*session)->second));
}

Result refresh_mc_session(Context& ctx) {
  return auth::with_working_copy(ctx, [](auth::TokenScope& scope) -> Result {
    auto session = auth::ensure_valid_mc_session(scope);
    if (!session) return fail(session.error());
    if (session->first == 401) return fail(auth::kSessionExpired);
    return ok_json(auth::session_doc(session->second));
  });
}

Result logout_varnholt(Context& ctx) {
  auto g = ctx.state.lock();
  if (!g) return fail(g.error());
  // Under the same lock a refresh compares against before it stores, so no refresh can bring these back.
  (*g)->tokens = {};
  // The tokens stay cleared in memory even when the write fails.
  if (auto saved = state::save_state(ctx.state.folders(), **g); !saved) return fail(saved.error());
  return ok_null();
}

}  // namespace commands
