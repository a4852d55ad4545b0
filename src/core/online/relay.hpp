// The shape of the online commands that relay one authenticated call: the account frame around
// with_auto_refresh, the service's JSON value answered unchanged.
#pragma once

#include "auth/account_frame.hpp"
#include "auth/tokens.hpp"
#include "commands/command.hpp"

namespace online {

template <class Context, class Call>
commands::Result relay_json(Context& ctx, Call&& call) {
  return auth::with_working_copy(ctx, [&](auth::TokenScope& scope) -> commands::Result {
    auto value = auth::with_auto_refresh<json::Value>(scope, call);
    if (!value) return commands::fail(value.error());
    return commands::ok_json(*value);
  });
}

}  // namespace online
