// The shape of the online commands that relay one authenticated call: the account frame around
// with_auto_refresh, the service's JSON value answered unchanged.
#pragma once

#include "auth/account_frame.hpp"
#include "auth/tokens.hpp"
#include "commands/command.hpp"

namespace online {

// The inner part, for a command that does its own work in the frame first.
template <class Call>
commands::Result relay_json_in(auth::TokenScope& scope, Call&& call) {
  auto value = auth::with_auto_refresh<json::Value>(scope, call);
  if (!value) return commands::fail(value.error());
  return commands::ok_json(*value);
}

template <class Context, class Call>
commands::Result relay_json(Context& ctx, Call&& call) {
  return auth::with_working_copy(ctx, [&](auth::TokenScope& scope) { return relay_json_in(scope, call); });
}

}  // namespace online
