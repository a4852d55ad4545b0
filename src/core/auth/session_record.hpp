// McSessionResponse: the player's game session and account profile as the account service returns it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "json/strict.hpp"

namespace auth {

// Field order is the order of the JSON keys and of the array form.
struct McSessionResponse {
  bool allowed = false;
  std::optional<std::int64_t> user_id;
  std::optional<std::string> email_masked;
  std::optional<bool> needs_nickname;
  std::optional<std::string> nickname;
  std::optional<std::string> uuid;
  std::optional<std::string> tier;
  std::optional<std::string> skin_url;
  std::optional<std::string> skin_model;
  std::optional<std::string> cape_url;
  std::optional<std::uint64_t> playtime_seconds;
  std::optional<std::int64_t> last_seen_at;
  std::optional<std::uint32_t> joins;
  std::optional<json::Value> stats;  // passed on unread; objects keep sorted keys, last duplicate wins
  std::optional<std::string> map_url;
  std::optional<std::string> yggdrasil_url;
  std::optional<std::string> yggdrasil_access_token;
  std::optional<std::string> yggdrasil_client_token;
  std::optional<std::string> server_host;
  std::optional<std::uint16_t> server_port;
  std::optional<std::string> server_name;
  std::optional<std::string> error;

  bool operator==(const McSessionResponse&) const = default;
};

// From a parsed value (the `session` argument of launch_game) or from text (account service bodies).
std::expected<McSessionResponse, std::string> read_session(const json::Doc& v);
std::expected<McSessionResponse, std::string> parse_session(std::string_view text);

// The record built for an expired session: only `error` set.
McSessionResponse expired_session(std::string error);

// One compact object with all 22 keys in order; absent fields as null.
json::Doc session_doc(const McSessionResponse& s);
std::string session_compact(const McSessionResponse& s);

}  // namespace auth
