// The player's profile at the account service: the game nickname, the skin and the web-cabinet link. Each
// routine is one authenticated request of the launcher API (auth/api.hpp), meant to run under with_auto_refresh.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "auth/api.hpp"
#include "auth/session_record.hpp"
#include "json/strict.hpp"

namespace online {

using JsonOutcome = auth::ApiOutcome<json::Value>;

// POST /api/launcher/nickname {"nickname"}: the player's updated session record.
auth::ApiOutcome<auth::McSessionResponse> bind_mc_nickname(std::string_view base, std::string_view token,
                                                           const std::string& nickname);

// The skin upload's body: {"model"}, with "pngBase64" only when that text is not empty; both unchanged.
std::expected<std::string, std::string> skin_upload_body(std::string png_base64, std::string model);
// POST /api/launcher/skin with that body.
JsonOutcome upload_mc_skin(std::string_view base, std::string_view token, std::string_view body);
// DELETE /api/launcher/skin; an empty 2xx is a success (null).
JsonOutcome delete_mc_skin(std::string_view base, std::string_view token);
// POST /api/launcher/skin/import {"username"}.
JsonOutcome import_mc_skin_by_username(std::string_view base, std::string_view token, const std::string& username);

// POST /api/launcher/cabinet-link "{}": the answer's string "url", else "" (cabinet_target then falls back).
auth::ApiOutcome<std::string> request_cabinet_login_link(std::string_view base, std::string_view token);
// What the cabinet command opens: the link when the request gave one that is an http(s) address, else the
// fallback, `mcAuthUrl` without trailing "/" followed by "/cabinet". Nothing else the service sends is ever opened.
std::string cabinet_target(const std::expected<std::string, std::string>& link, std::string_view base);

}  // namespace online
