/*
 * Turns the manifest's JSON into typed records, writes optional mods back as JSON, and derives
 * addresses, places and file roles from the records. parse_manifest parses the text and hands it
 * to read_manifest, which calls the smaller readers for the nested records. Each reader gets its
 * values by position from json::record_members, in the order of its key table, and the first error
 * ends the whole read. The functions after the readers keep no state and work on records already
 * read.
 */
#include "minecraft/files/manifest.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace minecraft {

namespace {

using json::Doc;

template <class T>
using Ex = std::expected<T, std::string>;

// A key with a default may be absent, never null.
template <class T, class F>
Ex<T> with_default(const Doc* v, T fallback, F&& reader) {
  // Only absence gives the fallback. A null that is present still goes to the reader, which
  // decides whether to refuse it.
  if (!v) return fallback;
  return reader(*v);
}

// The return type is taken from the reader, so one helper serves texts, numbers, records and lists
// alike.
template <class F>
auto required(const Doc* v, std::string_view key, F&& reader) -> decltype(reader(*v)) {
  if (!v) return std::unexpected(json::missing_field(key));
  return reader(*v);
}

// A value typed "text or null": null and absence both mean not given.
Ex<std::optional<std::string>> text_or_null(const Doc* v) {
  if (!v) return std::nullopt;
  return json::read_optional(*v, json::read_string);
}

// Stops at the first element that fails and returns its error unchanged, so a caller never gets a
// partly filled list. An empty array gives an empty list.
template <class T, class F>
Ex<std::vector<T>> read_list(const Doc& v, F&& reader) {
  if (!v.is_array()) return std::unexpected(json::invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = reader(e);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Returns from the enclosing function on error, so it fits only functions that return an expected
// with a text error. The do/while makes it a single statement. Commas in the expression must stand
// inside parentheses, or the preprocessor splits it into more arguments.
#define TRY_ASSIGN(lhs, expr)                         \
  do {                                                \
    auto tried_ = (expr);                             \
    if (!tried_) return std::unexpected(tried_.error()); \
    lhs = std::move(*tried_);                         \
  } while (0)

// The position of a key in these tables is the index its reader uses: "sha256" stands third here
// and is read as f[2]. Moving or inserting a key means renumbering the f[...] uses in that reader.
constexpr std::array<std::string_view, 4> kAuthlibKeys{"path", "urlPath", "sha256", "fallbackUrl"};
constexpr std::array<std::string_view, 5> kFileKeys{"path", "urlPath", "sha256", "category", "optionalModId"};
constexpr std::array<std::string_view, 8> kModKeys{"id",          "name",           "version",       "category",
                                                   "description", "defaultEnabled", "conflictsWith", "files"};
constexpr std::array<std::string_view, 9> kManifestKeys{"minecraftVersion", "forgeVersion", "yggdrasilUrl",
                                                        "filesBaseUrl",     "serverHost",   "serverPort",
                                                        "authlibInjector",  "optionalMods", "files"};

// The slash belongs to the test: "shaderpacks/a.zip" matches, "shaderpacks-old/a.zip" does not.
bool is_under_shaderpacks(const ManifestFile& f) { return f.path.starts_with("shaderpacks/"); }

}  // namespace

Ex<AuthlibEntry> read_authlib_entry(const Doc& v) {
  // In the array form the two optional texts must be present (as null where not given).
  auto m = json::record_members(v, {"AuthlibEntry", kAuthlibKeys, 4});
  if (!m) return std::unexpected(m.error());
  const auto& f = *m;
  AuthlibEntry out;
  TRY_ASSIGN(out.path, required(f[0], "path", json::read_string));
  TRY_ASSIGN(out.url_path, text_or_null(f[1]));
  TRY_ASSIGN(out.sha256, text_or_null(f[2]));
  TRY_ASSIGN(out.fallback_url, required(f[3], "fallbackUrl", json::read_string));
  return out;
}

Ex<ManifestFile> read_manifest_file(const Doc& v) {
  // Five keys but a count of 4: the trailing optionalModId may be left off in the array form, as
  // the first four are required.
  auto m = json::record_members(v, {"ManifestFile", kFileKeys, 4});
  if (!m) return std::unexpected(m.error());
  const auto& f = *m;
  ManifestFile out;
  TRY_ASSIGN(out.path, required(f[0], "path", json::read_string));
  TRY_ASSIGN(out.url_path, required(f[1], "urlPath", json::read_string));
  TRY_ASSIGN(out.sha256, required(f[2], "sha256", json::read_string));
  TRY_ASSIGN(out.category, required(f[3], "category", json::read_string));
  TRY_ASSIGN(out.optional_mod_id, text_or_null(f[4]));
  return out;
}

Ex<OptionalModEntry> read_optional_mod(const Doc& v) {
  // Just id and name are required, hence the 2; the six keys after them fall back to empty texts,
  // false or empty lists.
  auto m = json::record_members(v, {"OptionalModEntry", kModKeys, 2});
  if (!m) return std::unexpected(m.error());
  const auto& f = *m;
  OptionalModEntry out;
  TRY_ASSIGN(out.id, required(f[0], "id", json::read_string));
  TRY_ASSIGN(out.name, required(f[1], "name", json::read_string));
  TRY_ASSIGN(out.version, with_default(f[2], std::string(), json::read_string));
  TRY_ASSIGN(out.category, with_default(f[3], std::string(), json::read_string));
  TRY_ASSIGN(out.description, with_default(f[4], std::string(), json::read_string));
  TRY_ASSIGN(out.default_enabled, with_default(f[5], false, json::read_bool));
  TRY_ASSIGN(out.conflicts_with, with_default(f[6], std::vector<std::string>{}, json::read_string_list));
  TRY_ASSIGN(out.files, with_default(f[7], std::vector<std::string>{}, json::read_string_list));
  return out;
}

Ex<ModpackManifest> read_manifest(const Doc& v) {
  // In the array form `optionalMods` cannot be left off: the required `files` follows it.
  auto m = json::record_members(v, {"ModpackManifest", kManifestKeys, kManifestKeys.size()});
  if (!m) return std::unexpected(m.error());
  const auto& f = *m;
  ModpackManifest out;
  TRY_ASSIGN(out.minecraft_version, required(f[0], "minecraftVersion", json::read_string));
  TRY_ASSIGN(out.forge_version, text_or_null(f[1]));
  TRY_ASSIGN(out.yggdrasil_url, required(f[2], "yggdrasilUrl", json::read_string));
  TRY_ASSIGN(out.files_base_url, required(f[3], "filesBaseUrl", json::read_string));
  TRY_ASSIGN(out.server_host, required(f[4], "serverHost", json::read_string));
  TRY_ASSIGN(out.server_port, required(f[5], "serverPort", json::read_u16));
  TRY_ASSIGN(out.authlib_injector, required(f[6], "authlibInjector", read_authlib_entry));
  // A manifest without this key reads as one with no optional mods, while a single malformed mod
  // in the list fails the whole manifest.
  TRY_ASSIGN(out.optional_mods,
             with_default(f[7], std::vector<OptionalModEntry>{},
                          [](const Doc& d) { return read_list<OptionalModEntry>(d, read_optional_mod); }));
  TRY_ASSIGN(out.files, required(f[8], "files", [](const Doc& d) {
               return read_list<ManifestFile>(d, read_manifest_file);
             }));
  return out;
}

Ex<ModpackManifest> parse_manifest(std::string_view body) {
  auto doc = json::parse_document(body);
  if (!doc) return std::unexpected(doc.error());
  return read_manifest(*doc);
}

// The key names must match kModKeys, so that read_optional_mod can read the result back.
json::Doc optional_mod_doc(const OptionalModEntry& m) {
  Doc d = Doc::object();
  d["id"] = m.id;
  d["name"] = m.name;
  d["version"] = m.version;
  d["category"] = m.category;
  d["description"] = m.description;
  d["defaultEnabled"] = m.default_enabled;
  // Created before the loop so that a mod without conflicts still gets an empty array instead of a
  // missing or null value.
  d["conflictsWith"] = Doc::array();
  for (const auto& c : m.conflicts_with) d["conflictsWith"].push_back(c);
  d["files"] = Doc::array();
  for (const auto& c : m.files) d["files"].push_back(c);
  return d;
}

json::Doc optional_mods_doc(const std::vector<OptionalModEntry>& mods) {
  Doc d = Doc::array();
  for (const auto& m : mods) d.push_back(optional_mod_doc(m));
  return d;
}

// Removes all slashes at the end, so "a//" becomes "a" and "///" becomes an empty text.
std::string trim_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

std::string manifest_url(std::string_view mc_auth_url) {
  return trim_trailing_slashes(mc_auth_url) + "/api/launcher/manifest";
}

// Both sides are trimmed so that exactly one slash joins them: base "b/" and urlPath "/mods/x.jar"
// give "b/mods/x.jar".
std::string file_url(const ModpackManifest& m, const ManifestFile& f) {
  std::string_view p = f.url_path;
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return fmt::format("{}/{}", trim_trailing_slashes(m.files_base_url), p);
}

std::string authlib_url(const ModpackManifest& m) {
  const auto& a = m.authlib_injector;
  // Unlike in file_url, the path's own leading slashes are kept: "b/" and "/a.jar" give
  // "b//a.jar". The fallback address is returned whole, without the base.
  if (a.url_path) return fmt::format("{}/{}", trim_trailing_slashes(m.files_base_url), *a.url_path);
  return a.fallback_url;
}

std::optional<std::filesystem::path> file_place(const std::filesystem::path& game_dir, const ManifestFile& f) {
  auto p = platform::checked_join(game_dir, f.path);
  if (!p) return std::nullopt;
  return *p;
}

// The folder "g" is a mere placeholder: the joined path is thrown away and only the verdict on
// f.path counts.
bool has_usable_path(const ManifestFile& f) { return file_place("g", f).has_value(); }

// "mods/1.7.10/a.jar" gives "a.jar", and a path without a slash gives itself. The view points into
// f.path, so the record must outlive it.
std::string_view file_name(const ManifestFile& f) {
  std::string_view p = f.path;
  auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

bool is_mod_file(const ManifestFile& f) { return f.category == "mod" || f.category == "optional_mod"; }

// A file of category "mod" at "shaderpacks/x.zip" is not kept by this rule, although names_shader
// answers true for it.
bool is_kept_shader(const ManifestFile& f) {
  if (f.category == "shaderpack") return true;
  return !is_mod_file(f) && is_under_shaderpacks(f);
}

bool names_shader(const ManifestFile& f) { return f.category == "shaderpack" || is_under_shaderpacks(f); }

}  // namespace minecraft
