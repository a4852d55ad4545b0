/*
 * Turns the text of a release manifest into a ReleaseManifest, stopping at the first error. The
 * strict JSON reader hands back the known members of an object in the order of a key array, so the
 * code picks fields by index. Version and date strings go through their own parsers before the
 * platform entries are read one by one.
 */
#include "updater/manifest.hpp"

#include <array>
#include <set>

#include <fmt/format.h>

#include "json/strict.hpp"

namespace updater {

namespace {

using json::Doc;

template <class T>
using Ex = std::expected<T, std::string>;

// The order fixes the indexes in read_release_manifest: f[0] is the version, f[1] the notes, f[2]
// the date and f[3] the platforms. Change both together.
constexpr std::array<std::string_view, 4> kManifestKeys{"version", "notes", "pub_date", "platforms"};
constexpr std::array<std::string_view, 2> kBundleKeys{"url", "signature"};

Ex<std::string> required_string(const Doc* v, std::string_view key) {
  if (!v) return std::unexpected(json::missing_field(key));
  auto s = json::read_string(*v);
  if (!s) return std::unexpected(fmt::format("`{}`: {}", key, s.error()));
  return s;
}

// Two layers come back: the outer one tells failure from success, the inner one whether there was
// a value.
Ex<std::optional<std::string>> optional_string(const Doc* v, std::string_view key) {
  if (!v) return std::nullopt;
  auto s = json::read_optional(*v, json::read_string);
  if (!s) return std::unexpected(fmt::format("`{}`: {}", key, s.error()));
  return s;
}

// Errors nest from the outside in, so a bad url reads "`platforms.linux-x86_64`: `url`: ...".
Ex<PlatformBundle> read_bundle(const Doc& v, std::string_view platform) {
  if (!v.is_object()) return std::unexpected(fmt::format("`platforms.{}`: {}", platform, json::invalid_type(v, "a map")));
  auto m = json::record_members(v, {"PlatformBundle", kBundleKeys, kBundleKeys.size()});
  if (!m) return std::unexpected(fmt::format("`platforms.{}`: {}", platform, m.error()));
  auto url = required_string((*m)[0], "url");
  if (!url) return std::unexpected(fmt::format("`platforms.{}`: {}", platform, url.error()));
  auto signature = required_string((*m)[1], "signature");
  if (!signature) return std::unexpected(fmt::format("`platforms.{}`: {}", platform, signature.error()));
  return PlatformBundle{std::move(*url), std::move(*signature)};
}

}  // namespace

// The result points into `platforms`, so it must not outlive the manifest or a change to that
// vector. Null when no key matches exactly.
const PlatformBundle* ReleaseManifest::bundle_for(std::string_view platform) const {
  for (const auto& [key, bundle] : platforms)
    if (key == platform) return &bundle;
  return nullptr;
}

Ex<ReleaseManifest> read_release_manifest(std::string_view text) {
  auto doc = json::parse_document(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected(json::invalid_type(*doc, "a map"));
  auto m = json::record_members(*doc, {"ReleaseManifest", kManifestKeys, kManifestKeys.size()});
  if (!m) return std::unexpected(m.error());
  const auto& f = *m;

  ReleaseManifest out;
  auto version = required_string(f[0], "version");
  if (!version) return std::unexpected(version.error());
  auto parsed = parse_semver(*version);
  if (!parsed) return std::unexpected(fmt::format("`version`: {}", parsed.error()));
  out.version = std::move(*parsed);

  auto notes = optional_string(f[1], "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = std::move(*notes);

  auto date = optional_string(f[2], "pub_date");
  if (!date) return std::unexpected(date.error());
  // This tests the inner optional. A date that is present but does not parse refuses the whole
  // manifest.
  if (*date) {
    auto d = parse_rfc3339(**date);
    if (!d) return std::unexpected(fmt::format("`pub_date`: {}", d.error()));
    out.pub_date = *d;
  }

  if (!f[3]) return std::unexpected(json::missing_field("platforms"));
  if (!f[3]->is_object()) return std::unexpected(fmt::format("`platforms`: {}", json::invalid_type(*f[3], "a map")));
  // Platform names are not a fixed list, so repeats are caught here and not through a key array.
  // Entries for other systems are read too, and one malformed entry fails them all.
  std::set<std::string, std::less<>> seen;
  for (const auto& [key, value] : f[3]->items()) {
    if (!seen.insert(key).second) return std::unexpected(fmt::format("`platforms`: duplicate field `{}`", key));
    auto bundle = read_bundle(value, key);
    if (!bundle) return std::unexpected(bundle.error());
    out.platforms.emplace_back(key, std::move(*bundle));
  }
  return out;
}

std::string platform_key(platform::TargetOs os, std::string_view arch) {
  return fmt::format("{}-{}", os == platform::TargetOs::MacOs ? "darwin" : "linux", arch);
}

}  // namespace updater
