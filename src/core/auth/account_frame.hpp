// The frame of the account commands that carry the player's token: work on a copy of the saved state with no
// lock held, then put the copy's tokens back, but only while the shared tokens are still the ones copied, so
// a sign-out or sign-in during the work is never undone.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "auth/tokens.hpp"
#include "commands/command.hpp"
#include "state/store.hpp"
#include "commands/runtime.hpp"

namespace auth {

// `work(TokenScope&)` runs as the command's blocking step and answers commands::Result.
template <class Context, class Work>
commands::Result with_working_copy(Context& ctx, Work&& work) {
  state::PersistedState copy;
  {
    auto g = ctx.state.lock();
    if (!g) return commands::fail(g.error());
    copy = **g;
  }
  const state::StoredTokens taken = copy.tokens;
  auto result = commands::run_blocking([&]() -> commands::Result {
    TokenScope scope{copy, ctx.state, ctx.config.endpoints.auth_api_url};
    return work(scope);
  });
  if (!result) return commands::fail(result.error());  // the task failed: nothing is put back
  auto g = ctx.state.lock();
  if (!g) return commands::fail(g.error());
  if ((*g)->tokens == taken) (*g)->tokens = copy.tokens;
  return std::move(*result);
}

}  // namespace auth
