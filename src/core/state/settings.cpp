/*
 * Turns the launcher's remembered state into JSON and back, and supplies the values used when
 * nothing is stored. Reading goes from text through parse_persisted to read_persisted, which hands
 * its two members to read_settings and read_tokens; the first error stops the descent and comes
 * back as text. Writing mirrors this: the *_doc builders nest the same way and the result is
 * dumped as a string. Nothing ties the key tables of the readers to the keys written by the
 * builders, so a renamed key has to change in both.
 */
#include "state/settings.hpp"

#include <array>

#include "platform/fs.hpp"

namespace state {
namespace {

// The position of a key is the index read_settings uses: m[0] is gameDir and m[10] is
// enabledOptionalMods. Moving a key without moving its reader puts the value in another field, and
// the first five keys are also the required ones.
constexpr std::array<std::string_view, 11> kSettingsKeys = {
    "gameDir",      "ramMb",           "mcAuthUrl",      "theme",        "autoConnect",        "closeOnLaunch",
    "discordRpc",   "notifyPlayerJoin", "graphicsPreset", "javaOverride", "enabledOptionalMods"};
constexpr std::array<std::string_view, 3> kTokenKeys = {"accessToken", "refreshToken", "accessExpiresAt"};
constexpr std::array<std::string_view, 2> kStateKeys = {"settings", "tokens"};

// Reads one field into `out` when present; a missing field leaves the default or is an error when required.
template <class T, class F>
std::expected<void, std::string> field(const json::Doc* v, T& out, F&& reader) {
  // Success with `out` untouched, so the member initialiser stands: a file without closeOnLaunch
  // reads as true.
  if (!v) return {};
  auto r = reader(*v);
  if (!r) return std::unexpected(r.error());
  out = std::move(*r);
  return {};
}

// Returns from the function that uses it, so fields are read in order and the first bad one is the
// one reported. The do/while makes the macro a single statement.
#define TRY(expr)                                  \
  do {                                             \
    if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
  } while (0)

}  // namespace

std::expected<std::filesystem::path, std::string> game_folder(const LauncherSettings& s) {
  if (platform::has_nul(s.game_dir)) return std::unexpected(std::string(kGameDirHoldsNul));
  return platform::normal_folder(s.game_dir);
}

std::string default_graphics_preset() { return "balanced"; }

std::string game_server_web_address(std::string_view host) { return "https://" + std::string(host); }

LauncherSettings default_settings(const platform::Folders& folders, const std::string& host) {
  // Fields not set below keep their initialisers, such as 4096 for ramMb. The preset's initialiser
  // is "balanced" as well, so a fresh start and a file without graphicsPreset agree; a new default
  // has to be changed in both places.
  LauncherSettings s;
  s.game_dir = platform::path_text(platform::default_game_dir(folders));
  s.mc_auth_url = game_server_web_address(host);
  s.graphics_preset = default_graphics_preset();
  return s;
}

std::expected<LauncherSettings, std::string> read_settings(const json::Doc& v) {
  auto members = json::record_members(v, {"LauncherSettings", kSettingsKeys, 10});
  if (!members) return std::unexpected(members.error());
  const auto& m = *members;
  // Required keys, in the order a missing one is reported.
  for (std::size_t i = 0; i < 5; ++i)
    if (!m[i]) return std::unexpected(json::missing_field(kSettingsKeys[i]));
  LauncherSettings s;
  TRY(field(m[0], s.game_dir, json::read_string));
  TRY(field(m[1], s.ram_mb, json::read_u32));
  TRY(field(m[2], s.mc_auth_url, json::read_string));
  TRY(field(m[3], s.theme, json::read_string));
  TRY(field(m[4], s.auto_connect, json::read_bool));
  TRY(field(m[5], s.close_on_launch, json::read_bool));
  TRY(field(m[6], s.discord_rpc, json::read_bool));
  TRY(field(m[7], s.notify_player_join, json::read_bool));
  TRY(field(m[8], s.graphics_preset, json::read_string));
  TRY(field(m[9], s.java_override, [](const json::Doc& d) { return json::read_optional(d, json::read_string); }));
  TRY(field(m[10], s.enabled_optional_mods,
            [](const json::Doc& d) { return json::read_optional(d, json::read_string_list); }));
  return s;
}

std::expected<StoredTokens, std::string> read_tokens(const json::Doc& v) {
  auto members = json::record_members(v, {"StoredTokens", kTokenKeys, 3});
  if (!members) return std::unexpected(members.error());
  const auto& m = *members;
  // No token key is required here, unlike the settings: an object with none of them gives three
  // empty optionals.
  StoredTokens t;
  TRY(field(m[0], t.access_token, [](const json::Doc& d) { return json::read_optional(d, json::read_string); }));
  TRY(field(m[1], t.refresh_token, [](const json::Doc& d) { return json::read_optional(d, json::read_string); }));
  TRY(field(m[2], t.access_expires_at, [](const json::Doc& d) { return json::read_optional(d, json::read_i64); }));
  return t;
}

std::expected<PersistedState, std::string> read_persisted(const json::Doc& v) {
  auto members = json::record_members(v, {"PersistedState", kStateKeys, 2});
  if (!members) return std::unexpected(members.error());
  const auto& m = *members;
  // Both halves must be there. A file with settings but no tokens key is refused, while one whose
  // tokens object is empty is accepted.
  for (std::size_t i = 0; i < 2; ++i)
    if (!m[i]) return std::unexpected(json::missing_field(kStateKeys[i]));
  PersistedState p;
  TRY(field(m[0], p.settings, read_settings));
  TRY(field(m[1], p.tokens, read_tokens));
  return p;
}

std::expected<PersistedState, std::string> parse_persisted(std::string_view text) {
  auto doc = json::parse_document(text);
  if (!doc) return std::unexpected(doc.error());
  return read_persisted(*doc);
}

json::Doc settings_doc(const LauncherSettings& s) {
  json::Doc d = json::Doc::object();
  d["gameDir"] = s.game_dir;
  d["ramMb"] = s.ram_mb;
  d["mcAuthUrl"] = s.mc_auth_url;
  d["theme"] = s.theme;
  d["autoConnect"] = s.auto_connect;
  d["closeOnLaunch"] = s.close_on_launch;
  d["discordRpc"] = s.discord_rpc;
  d["notifyPlayerJoin"] = s.notify_player_join;
  d["graphicsPreset"] = s.graphics_preset;
  d["javaOverride"] = json::or_null(s.java_override);
  // An empty list and no list are kept apart: a user who switched off every optional mod is stored
  // as [], and only nullopt becomes null. Writing null for both would bring the modpack's defaults
  // back on the next start.
  if (s.enabled_optional_mods) {
    json::Doc list = json::Doc::array();
    for (const auto& id : *s.enabled_optional_mods) list.push_back(id);
    d["enabledOptionalMods"] = std::move(list);
  } else {
    d["enabledOptionalMods"] = nullptr;
  }
  return d;
}

json::Doc tokens_doc(const StoredTokens& t) {
  json::Doc d = json::Doc::object();
  d["accessToken"] = json::or_null(t.access_token);
  d["refreshToken"] = json::or_null(t.refresh_token);
  d["accessExpiresAt"] = json::or_null(t.access_expires_at);
  return d;
}

json::Doc persisted_doc(const PersistedState& p) {
  json::Doc d = json::Doc::object();
  d["settings"] = settings_doc(p.settings);
  d["tokens"] = tokens_doc(p.tokens);
  return d;
}

std::string settings_compact(const LauncherSettings& s) { return json::dump_compact(settings_doc(s)); }
std::string state_file_text(const PersistedState& p) { return json::dump_pretty(persisted_doc(p)); }

}  // namespace state
