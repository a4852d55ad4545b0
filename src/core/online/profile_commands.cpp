/*
 * Commands for the player's profile. Nickname and cabinet open a working copy themselves, since
 * they need a typed result or the settings; the skin commands relay the service's JSON answer.
 */
#include <utility>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "online/profile.hpp"
#include "online/relay.hpp"

namespace commands {

Result set_mc_nickname(Context& ctx, const std::string& nickname) {
  return auth::with_working_copy(ctx, [&](auth::TokenScope& scope) -> Result {
    auto record = auth::with_auto_refresh<auth::McSessionResponse>(
        scope, [&](const std::string& base, const std::string& token) { return online::bind_mc_nickname(base, token, nickname); });
    if (!record) return fail(record.error());
    return ok_json(auth::session_doc(*record));
  });
}

Result open_player_cabinet(Context& ctx) {
  std::string base;
  // Starts as an error, which cabinet_target treats like a failed request.
  std::expected<std::string, std::string> link = std::unexpected(std::string());
  auto framed = auth::with_working_copy(ctx, [&](auth::TokenScope& scope) -> Result {
    // Copied out because the address is needed after the frame has ended.
    base = scope.copy.settings.mc_auth_url;
    link = auth::with_auto_refresh<std::string>(scope, [](const std::string& b, const std::string& token) {
      return online::request_cabinet_login_link(b, token);
    });
    // Success is reported even when the link failed; that error stays in the outer variable. Only
    // a failure of the frame itself stops the command below, where base might never have been set.
    return ok_null();
  });
  if (!framed) return framed;
  // Whatever went wrong with the link, the player still gets the cabinet's own sign-in page.
  if (auto opened = ctx.shell.open(online::cabinet_target(link, base)); !opened)
    return fail(fmt::format("Не удалось открыть личный кабинет: {}", opened.error()));
  return ok_null();
}

Result upload_skin(Context& ctx, std::string png_base64, std::string model) {
  auto body = online::skin_upload_body(std::move(png_base64), std::move(model));
  // An encoding failure ends the command before any token is used.
  if (!body) return fail(body.error());
  return online::relay_json(ctx, [&](const std::string& base, const std::string& token) {
    return online::upload_mc_skin(base, token, *body);
  });
}

Result delete_skin(Context& ctx) {
  return online::relay_json(ctx, [](const std::string& base, const std::string& token) {
    return online::delete_mc_skin(base, token);
  });
}

Result import_skin_by_username(Context& ctx, const std::string& username) {
  return online::relay_json(ctx, [&](const std::string& base, const std::string& token) {
    return online::import_mc_skin_by_username(base, token, username);
  });
}

}  // namespace commands
