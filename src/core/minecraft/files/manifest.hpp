// The modpack manifest: what a correct game folder holds, as the account service publishes it.
//
// Reading is strict (one JSON value, duplicate known keys refused, null only where a value may be "not given",
// integers without fraction or exponent; unknown keys skipped). Any record may also come as an array of its
// values in key order. The only record written back is OptionalModEntry (the answer of get_optional_mods).
//
// Paths: a ManifestFile.path that is absolute, holds "..", or is otherwise not a clean relative path is never
// used; `file_place` answers none for it and every operation skips the entry.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"

namespace net {
class HttpClient;
}

namespace minecraft {

struct AuthlibEntry {
  std::string path;                     // relative to the game folder
  std::optional<std::string> url_path;  // on the modpack file host
  std::optional<std::string> sha256;    // lower-case hex; none: an existing jar is used as it is
  std::string fallback_url;             // used when url_path is not given

  bool operator==(const AuthlibEntry&) const = default;
};

struct ManifestFile {
  std::string path;  // relative to the game folder, "/" between components
  std::string url_path;
  std::string sha256;  // lower-case hex, compared byte for byte
  std::string category;
  std::optional<std::string> optional_mod_id;  // none: always installed

  bool operator==(const ManifestFile&) const = default;
};

struct OptionalModEntry {
  std::string id;
  std::string name;
  std::string version;
  std::string category;
  std::string description;
  bool default_enabled = false;
  std::vector<std::string> conflicts_with;
  std::vector<std::string> files;  // passed on to the page only

  bool operator==(const OptionalModEntry&) const = default;
};

struct ModpackManifest {
  std::string minecraft_version;
  std::optional<std::string> forge_version;  // read, never used
  std::string yggdrasil_url;
  std::string files_base_url;
  std::string server_host;
  std::uint16_t server_port = 0;
  AuthlibEntry authlib_injector;
  std::vector<OptionalModEntry> optional_mods;
  std::vector<ManifestFile> files;

  bool operator==(const ModpackManifest&) const = default;
};

// --- Reading and writing -----------------------------------------------------------------------------

std::expected<AuthlibEntry, std::string> read_authlib_entry(const json::Doc& v);
std::expected<ManifestFile, std::string> read_manifest_file(const json::Doc& v);
std::expected<OptionalModEntry, std::string> read_optional_mod(const json::Doc& v);
std::expected<ModpackManifest, std::string> read_manifest(const json::Doc& v);
// The whole body: exactly one JSON value, then only white space.
std::expected<ModpackManifest, std::string> parse_manifest(std::string_view body);

// All eight keys in record order, texts always strings, lists always arrays.
json::Doc optional_mod_doc(const OptionalModEntry& m);
json::Doc optional_mods_doc(const std::vector<OptionalModEntry>& mods);

// --- Addresses ---------------------------------------------------------------------------------------

std::string trim_trailing_slashes(std::string_view s);
// `mcAuthUrl` without trailing "/" + "/api/launcher/manifest".
std::string manifest_url(std::string_view mc_auth_url);
// `filesBaseUrl` without trailing "/", "/", `urlPath` without leading "/".
std::string file_url(const ModpackManifest& m, const ManifestFile& f);
// With `urlPath`: `filesBaseUrl` without trailing "/", "/", `urlPath` unchanged; else `fallbackUrl`.
std::string authlib_url(const ModpackManifest& m);

// --- What the values mean ----------------------------------------------------------------------------

// The file's place in the game folder, or none when its path is not a clean relative path.
std::optional<std::filesystem::path> file_place(const std::filesystem::path& game_dir, const ManifestFile& f);
bool has_usable_path(const ManifestFile& f);
// The last component of `path`.
std::string_view file_name(const ManifestFile& f);
// "mod" or "optional_mod": a jar that `mods/` keeps.
bool is_mod_file(const ManifestFile& f);
// A shader pack that `shaderpacks/` keeps while selected: "shaderpack", or another non-mod category under
// "shaderpacks/".
bool is_kept_shader(const ManifestFile& f);
// Names a shader pack of the manifest: "shaderpack" or a path under "shaderpacks/", whatever the category.
bool names_shader(const ManifestFile& f);

// --- Loading -----------------------------------------------------------------------------------------

// The three callers fetch the same document with their own timeouts and error texts.
enum class ManifestCaller {
  Launch,        // the launch's own client
  OptionalMods,  // get_optional_mods, and the presets and packs through it: 15 s
  Repair,        // repair_client: 120 s
};

// GET the manifest with `client` and read it; the error is the caller's text (see manifest.cpp).
std::expected<ModpackManifest, std::string> fetch_manifest(net::HttpClient& client, std::string_view mc_auth_url,
                                                           ManifestCaller caller);

}  // namespace minecraft
