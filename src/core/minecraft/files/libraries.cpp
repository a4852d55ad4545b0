/*
 * Turns a parsed version record into lists of files to fetch and joins jar paths into the class
 * path argument. Lookups go through small helpers that answer null or none for a missing key or a
 * wrong type, so an incomplete record yields fewer entries instead of an error. plan_libraries
 * filters each library by its OS rules, then collects its plain jar and its native jar separately.
 * ClassPath is independent of the record and keeps whatever paths its caller adds, in that order.
 */
#include "minecraft/files/libraries.hpp"

#include <array>

#include "platform/fs.hpp"

namespace minecraft {

namespace {

// Accepts null and passes it on, so lookups can be nested without a check at each level. The
// result points into the document and is valid only while that document lives unchanged.
const json::Doc* member(const json::Doc* v, std::string_view key) {
  if (!v || !v->is_object()) return nullptr;
  auto it = v->find(std::string(key));
  return it == v->end() ? nullptr : &*it;
}

const json::Doc* path_of(const json::Doc& root, std::initializer_list<std::string_view> keys) {
  const json::Doc* v = &root;
  for (auto k : keys) {
    v = member(v, k);
    if (!v) return nullptr;
  }
  return v;
}

std::optional<std::string> text_at(const json::Doc* v) {
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

std::optional<std::uint64_t> size_at(const json::Doc* v) {
  if (v && v->is_number_unsigned()) return v->get<std::uint64_t>();
  // A number held as signed is accepted only from zero up, since casting -1 would give a huge
  // size.
  if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

// {path, url, sha1, size} of a downloads entry; none unless path and url are texts.
std::optional<RemoteFile> remote_file(const json::Doc* entry, bool need_path) {
  auto url = text_at(member(entry, "url"));
  auto path = text_at(member(entry, "path"));
  // With need_path false a missing path is tolerated and becomes an empty string; a missing url
  // always gives none.
  if (!url || (need_path && !path)) return std::nullopt;
  return RemoteFile{path.value_or(""), *url, text_at(member(entry, "sha1")), size_at(member(entry, "size"))};
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::optional<std::string> maven_coords_to_path(std::string_view coords) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto colon = coords.find(':', start);
    // The last part runs to the end of the text, and empty parts are kept: "a::b" counts as three.
    parts.push_back(coords.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  for (char& c : group)
    if (c == '.') c = '/';
  std::string artifact(parts[1]), version(parts[2]);
  std::string file = artifact + "-" + version;
  // "net.minecraftforge:forge:1:universal" becomes
  // "net/minecraftforge/forge/1/forge-1-universal.jar": dots turn into slashes in the group only.
  // Parts after the fourth are ignored.
  if (parts.size() >= 4) file += "-" + std::string(parts[3]);
  file += ".jar";
  return group + "/" + artifact + "/" + version + "/" + file;
}

std::string_view natives_os_key(platform::TargetOs os) {
  return os == platform::TargetOs::MacOs ? "osx" : "linux";
}

bool rule_allows_os(const json::Doc* rules, platform::TargetOs os) {
  if (!rules || !rules->is_array()) return true;
  // No rules at all means allowed, but an empty list allows nothing.
  if (rules->empty()) return false;
  bool allowed = false;
  for (const auto& rule : *rules) {
    auto action = text_at(member(&rule, "action")).value_or("allow");
    auto name = text_at(path_of(rule, {"os", "name"}));
    // The last rule that applies decides, and a rule without an OS name applies everywhere. Allow
    // followed by disallow for "osx" therefore gives true on Linux and false on macOS.
    if (!name || *name == natives_os_key(os)) allowed = action == "allow";
  }
  return allowed;
}

std::span<const ForgeLibrary> forge_libraries() {
  using enum Repository;
  // The order here becomes the order of the returned span, and the static table keeps that span
  // valid after the call.
  static constexpr std::array<ForgeLibrary, 18> kTable{{
      {"net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:universal", ForgeMaven},
      {"net.minecraft:launchwrapper:1.12", MojangLibraries},
      {"org.ow2.asm:asm-all:5.0.3", MojangLibraries},
      {"lzma:lzma:0.0.1", MojangLibraries},
      {"net.sf.jopt-simple:jopt-simple:4.5", MojangLibraries},
      {"com.google.guava:guava:17.0", MavenCentral},
      {"org.apache.commons:commons-lang3:3.3.2", MavenCentral},
      {"com.typesafe.akka:akka-actor_2.11:2.3.3", MavenCentral},
      {"com.typesafe:config:1.2.1", MavenCentral},
      {"org.scala-lang:scala-actors-migration_2.11:1.1.0", MavenCentral},
      {"org.scala-lang:scala-compiler:2.11.1", MavenCentral},
      {"org.scala-lang.plugins:scala-continuations-library_2.11:1.0.2", MavenCentral},
      {"org.scala-lang.plugins:scala-continuations-plugin_2.11.1:1.0.2", MavenCentral},
      {"org.scala-lang:scala-library:2.11.1", MavenCentral},
      {"org.scala-lang:scala-parser-combinators_2.11:1.0.1", ForgeMaven},
      {"org.scala-lang:scala-reflect:2.11.1", MavenCentral},
      {"org.scala-lang:scala-swing_2.11:1.0.1", ForgeMaven},
      {"org.scala-lang:scala-xml_2.11:1.0.2", ForgeMaven},
  }};
  return kTable;
}

LibraryPlan plan_libraries(const json::Doc& record, platform::TargetOs os) {
  LibraryPlan plan;
  const json::Doc* libs = member(&record, "libraries");
  if (!libs || !libs->is_array()) return plan;
  for (const auto& lib : *libs) {
    if (!rule_allows_os(member(&lib, "rules"), os)) continue;
    if (auto art = remote_file(path_of(lib, {"downloads", "artifact"}), true)) {
      // The continue moves on to the next library, so natives of a skipped element are not looked
      // at either.
      if (starts_with(art->path, "com/google/guava/guava/") ||
          starts_with(art->path, "org/apache/commons/commons-lang3/"))
        continue;
      plan.artifacts.push_back(std::move(*art));
    }
    auto classifier = text_at(path_of(lib, {"natives", natives_os_key(os)}));
    if (!classifier) continue;
    std::string c = *classifier;
    // The placeholder is 7 characters long, so "natives-${arch}" becomes "natives-64". The
    // replacement does not contain the placeholder, so the loop ends.
    for (std::size_t at; (at = c.find("${arch}")) != std::string::npos;) c.replace(at, 7, "64");
    const json::Doc* classifiers = path_of(lib, {"downloads", "classifiers"});
    if (auto native = remote_file(member(classifiers, c), true)) plan.natives.push_back(std::move(*native));
  }
  return plan;
}

std::optional<RemoteFile> client_download(const json::Doc& record) {
  return remote_file(path_of(record, {"downloads", "client"}), false);
}

AssetIndexRef asset_index_ref(const json::Doc& record) {
  AssetIndexRef ref;
  const json::Doc* index = member(&record, "assetIndex");
  // Without a text id the default of AssetIndexRef stays; the download is read independently of
  // it.
  if (auto id = text_at(member(index, "id"))) ref.id = *id;
  ref.download = remote_file(index, false);
  return ref;
}

bool is_plain_segment(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\\') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

void ClassPath::add(const std::filesystem::path& p) {
  // Repeats are found by comparing path text, so two spellings of one file count as different
  // entries. The first occurrence keeps its place.
  if (seen_.insert(p.string()).second) entries_.push_back(p);
}

// Since the path is not recorded as seen, a later add of the same path would still append it.
void ClassPath::put_first(const std::filesystem::path& p) { entries_.insert(entries_.begin(), p); }

std::string ClassPath::argument() const {
  std::string out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += ':';
    out += platform::path_text(entries_[i]);
  }
  return out;
}

}  // namespace minecraft
