// Mojang's version record read as a plan: which libraries, natives and jars a game of the target OS needs,
// and the class path they form. Pure functions; the fetching lives in version.cpp.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"
#include "platform/target_os.hpp"

namespace minecraft {

// "group:artifact:version[:classifier]" to its Maven path, or none with fewer than three parts.
std::optional<std::string> maven_coords_to_path(std::string_view coords);

// The OS name of the record's rules and natives: "osx" on macOS, "linux" here.
std::string_view natives_os_key(platform::TargetOs os);
// Whether a library whose `rules` array is `rules` (nullptr when it has none) is used on `os`.
bool rule_allows_os(const json::Doc* rules, platform::TargetOs os);

enum class Repository { ForgeMaven, MojangLibraries, MavenCentral };
struct ForgeLibrary {
  std::string_view coords;
  Repository repository;
};
// The libraries of Forge 1.7.10, in class-path order.
std::span<const ForgeLibrary> forge_libraries();

// One file Mojang's record names, with what the record publishes about it.
struct RemoteFile {
  std::string path;  // relative (libraries/ or the version folder); checked before use
  std::string url;
  std::optional<std::string> sha1;
  std::optional<std::uint64_t> size;
};

struct LibraryPlan {
  std::vector<RemoteFile> artifacts;  // class-path jars, record order
  std::vector<RemoteFile> natives;    // native jars to unpack, record order
};
// The libraries of the record for `os`. The Guava and commons-lang3 elements are left out whole (the Forge table
// brings its own versions). The paths are not checked here.
LibraryPlan plan_libraries(const json::Doc& record, platform::TargetOs os);

// downloads.client as a RemoteFile without a path, or none without a url.
std::optional<RemoteFile> client_download(const json::Doc& record);

struct AssetIndexRef {
  std::string id = "1.7.10";
  std::optional<RemoteFile> download;  // path unused
};
AssetIndexRef asset_index_ref(const json::Doc& record);

// A version or asset index id that may name one folder or file: one plain segment.
bool is_plain_segment(std::string_view id);

// The ordered class path without repeats.
class ClassPath {
 public:
  void add(const std::filesystem::path& p);
  // In front, outside the set of seen paths (the splash jar).
  void put_first(const std::filesystem::path& p);
  const std::vector<std::filesystem::path>& entries() const { return entries_; }
  // For swapping an entry in place (the LWJGL jar); entries are not added through it.
  std::vector<std::filesystem::path>& entries_mut() { return entries_; }
  // The -cp argument: the entries as text (invalid UTF-8 replaced) joined with ":".
  std::string argument() const;

 private:
  std::vector<std::filesystem::path> entries_;
  std::set<std::string> seen_;
};

}  // namespace minecraft
