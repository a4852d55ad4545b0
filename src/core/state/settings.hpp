// What the launcher remembers between runs: the user's settings and the account tokens.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"
#include "platform/folders.hpp"

namespace state {

// Field order is the order of the JSON keys (gameDir, ramMb, mcAuthUrl, theme, autoConnect, closeOnLaunch,
// discordRpc, notifyPlayerJoin, graphicsPreset, javaOverride, enabledOptionalMods). Nothing is checked or
// normalised here: each reader of a value applies its own rules.
struct LauncherSettings {
  std::string game_dir;
  std::uint32_t ram_mb = 4096;
  std::string mc_auth_url;
  std::string theme = "system";
  bool auto_connect = false;
  bool close_on_launch = true;
  bool discord_rpc = true;
  bool notify_player_join = true;
  std::string graphics_preset = "balanced";
  std::optional<std::string> java_override;
  std::optional<std::vector<std::string>> enabled_optional_mods;  // nullopt: the modpack's own defaults

  bool operator==(const LauncherSettings&) const = default;
};

struct StoredTokens {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> access_expires_at;  // Unix seconds

  bool operator==(const StoredTokens&) const = default;
};

struct PersistedState {
  LauncherSettings settings;
  StoredTokens tokens;

  bool operator==(const PersistedState&) const = default;
};

inline constexpr const char* kGameDirHoldsNul = "В пути к папке игры есть символ NUL — выберите папку заново в настройках";

// The game folder the settings name, in the one form every command that works in it uses (platform::normal_folder).
// A NUL in the text would cut the path short where the system reads it and the work would happen in another
// folder, so such a setting is refused with kGameDirHoldsNul. An empty text gives an empty path.
std::expected<std::filesystem::path, std::string> game_folder(const LauncherSettings& s);

std::string default_graphics_preset();
// The game server's web address for its host name: "https://" + host, no trailing "/".
std::string game_server_web_address(std::string_view host);
// `host` is the game server's host name; the default mcAuthUrl is its web address.
LauncherSettings default_settings(const platform::Folders& folders, const std::string& host);

// Readers: an object with exact keys (unknown ones skipped, a repeated known key refused) or the array form.
std::expected<LauncherSettings, std::string> read_settings(const json::Doc& v);
std::expected<StoredTokens, std::string> read_tokens(const json::Doc& v);
std::expected<PersistedState, std::string> read_persisted(const json::Doc& v);
std::expected<PersistedState, std::string> parse_persisted(std::string_view text);

json::Doc settings_doc(const LauncherSettings& s);
json::Doc tokens_doc(const StoredTokens& t);
json::Doc persisted_doc(const PersistedState& p);
std::string settings_compact(const LauncherSettings& s);
std::string state_file_text(const PersistedState& p);  // the bytes of state.json

}  // namespace state
