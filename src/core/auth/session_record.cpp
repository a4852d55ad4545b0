/*
 * Converts the game session record between JSON and McSessionResponse. Text goes through
 * parse_session to read_session, which fetches the members in kKeys order and reads them one by
 * one, stopping at the first error. In the other direction session_doc writes the fields under the
 * same names, and session_compact prints that document as text. The functions keep no state
 * between calls, but the order of kKeys and the indexes in read_session must agree.
 */
#include "auth/session_record.hpp"

#include <array>

namespace auth {
namespace {

// A name's position is the index read_session uses: "serverPort" is entry 19 and is read from
// m[19]. Inserting a name in the middle shifts every later index. The array size must follow too,
// since a list shorter than the size still compiles and leaves empty names at the end.
constexpr std::array<std::string_view, 22> kKeys = {
    "allowed",   "userId",     "emailMasked", "needsNickname", "nickname",     "uuid",
    "tier",      "skinUrl",    "skinModel",   "capeUrl",       "playtimeSeconds", "lastSeenAt",
    "joins",     "stats",      "mapUrl",      "yggdrasilUrl",  "yggdrasilAccessToken", "yggdrasilClientToken",
    "serverHost", "serverPort", "serverName", "error"};

// Null reads as absent for every key but `allowed`.
template <class T, class F>
std::expected<void, std::string> opt(const json::Doc* v, std::optional<T>& out, F&& reader) {
  // Success with `out` untouched, so the field keeps its initial empty optional.
  if (!v || v->is_null()) return {};
  auto r = reader(*v);
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

std::expected<json::Value, std::string> any_value(const json::Doc& v) { return json::to_value(v); }

}  // namespace

std::expected<McSessionResponse, std::string> read_session(const json::Doc& v) {
  auto members = json::record_members(v, {"McSessionResponse", kKeys, 0});
  if (!members) return std::unexpected(members.error());
  const auto& m = *members;
  McSessionResponse s;
  std::expected<void, std::string> r;
  // An absent `allowed` leaves the default false. This key bypasses opt, so a null goes to
  // read_bool like any other value.
  if (m[0]) {
    auto b = json::read_bool(*m[0]);
    if (!b) return std::unexpected(b.error());
    s.allowed = *b;
  }
  auto str = json::read_string;
  // The assignment inside the condition is intended: r takes the outcome of each field, and the
  // first failure ends the read with that field's error text.
  if (!(r = opt(m[1], s.user_id, json::read_i64))) return std::unexpected(r.error());
  if (!(r = opt(m[2], s.email_masked, str))) return std::unexpected(r.error());
  if (!(r = opt(m[3], s.needs_nickname, json::read_bool))) return std::unexpected(r.error());
  if (!(r = opt(m[4], s.nickname, str))) return std::unexpected(r.error());
  if (!(r = opt(m[5], s.uuid, str))) return std::unexpected(r.error());
  if (!(r = opt(m[6], s.tier, str))) return std::unexpected(r.error());
  if (!(r = opt(m[7], s.skin_url, str))) return std::unexpected(r.error());
  if (!(r = opt(m[8], s.skin_model, str))) return std::unexpected(r.error());
  if (!(r = opt(m[9], s.cape_url, str))) return std::unexpected(r.error());
  if (!(r = opt(m[10], s.playtime_seconds, json::read_u64))) return std::unexpected(r.error());
  if (!(r = opt(m[11], s.last_seen_at, json::read_i64))) return std::unexpected(r.error());
  if (!(r = opt(m[12], s.joins, json::read_u32))) return std::unexpected(r.error());
  if (!(r = opt(m[13], s.stats, any_value))) return std::unexpected(r.error());
  if (!(r = opt(m[14], s.map_url, str))) return std::unexpected(r.error());
  if (!(r = opt(m[15], s.yggdrasil_url, str))) return std::unexpected(r.error());
  if (!(r = opt(m[16], s.yggdrasil_access_token, str))) return std::unexpected(r.error());
  if (!(r = opt(m[17], s.yggdrasil_client_token, str))) return std::unexpected(r.error());
  if (!(r = opt(m[18], s.server_host, str))) return std::unexpected(r.error());
  if (!(r = opt(m[19], s.server_port, json::read_u16))) return std::unexpected(r.error());
  if (!(r = opt(m[20], s.server_name, str))) return std::unexpected(r.error());
  if (!(r = opt(m[21], s.error, str))) return std::unexpected(r.error());
  return s;
}

std::expected<McSessionResponse, std::string> parse_session(std::string_view text) {
  auto doc = json::parse_document(text);
  if (!doc) return std::unexpected(doc.error());
  return read_session(*doc);
}

// `allowed` stays false by default, so the record refuses play as well as carrying the text.
McSessionResponse expired_session(std::string error) {
  McSessionResponse s;
  s.error = std::move(error);
  return s;
}

// Absent fields are written as null, which read_session takes as absent again. `allowed` is
// written as a plain bool because its reader has no such rule for null.
json::Doc session_doc(const McSessionResponse& s) {
  json::Doc d = json::Doc::object();
  d["allowed"] = s.allowed;
  d["userId"] = json::or_null(s.user_id);
  d["emailMasked"] = json::or_null(s.email_masked);
  d["needsNickname"] = json::or_null(s.needs_nickname);
  d["nickname"] = json::or_null(s.nickname);
  d["uuid"] = json::or_null(s.uuid);
  d["tier"] = json::or_null(s.tier);
  d["skinUrl"] = json::or_null(s.skin_url);
  d["skinModel"] = json::or_null(s.skin_model);
  d["capeUrl"] = json::or_null(s.cape_url);
  d["playtimeSeconds"] = json::or_null(s.playtime_seconds);
  d["lastSeenAt"] = json::or_null(s.last_seen_at);
  d["joins"] = json::or_null(s.joins);
  // stats holds a json::Value rather than a scalar, so it is converted back to a Doc; an absent
  // one becomes an explicit null to keep the key present.
  d["stats"] = s.stats ? json::to_doc(*s.stats) : json::Doc(nullptr);
  d["mapUrl"] = json::or_null(s.map_url);
  d["yggdrasilUrl"] = json::or_null(s.yggdrasil_url);
  d["yggdrasilAccessToken"] = json::or_null(s.yggdrasil_access_token);
  d["yggdrasilClientToken"] = json::or_null(s.yggdrasil_client_token);
  d["serverHost"] = json::or_null(s.server_host);
  d["serverPort"] = json::or_null(s.server_port);
  d["serverName"] = json::or_null(s.server_name);
  d["error"] = json::or_null(s.error);
  return d;
}

std::string session_compact(const McSessionResponse& s) { return json::dump_compact(session_doc(s)); }

}  // namespace auth
