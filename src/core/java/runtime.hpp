// The Java 8 runtime the game runs on: the player's own choice, else a portable Temurin JRE 8 kept in
// `runtime/jre8` of the game folder, downloaded from the Adoptium API the first time it is needed.
//
// Before unpacking, the archive's SHA-256 is checked against the checksum Adoptium publishes for the same
// release in its asset metadata (`binary.package.checksum` of /v3/assets/latest/8/hotspot). The archive is
// unpacked into `runtime/jre8.unpacking` and renamed to `jre8` only once complete, so a `jre8` folder is
// always a whole runtime.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/target_os.hpp"

namespace java {

using Progress = std::function<void(std::string_view phase, std::uint8_t percent)>;
using Pause = std::function<void(std::chrono::milliseconds)>;

struct JavaSource {
  std::string api_url;  // the Adoptium API's base address (Endpoints::java_api_url)
  platform::TargetOs os = platform::host_os();
  Pause pause;          // the wait between attempts; empty: sleep
};

// "/v3/binary/latest/8/ga/{mac|linux}/x64/jre/hotspot/normal/eclipse"
std::string java_binary_path(platform::TargetOs os);
// "/v3/assets/latest/8/hotspot?architecture=x64&image_type=jre&os={mac|linux}&vendor=eclipse"
std::string java_assets_path(platform::TargetOs os);

inline constexpr const char* kJavaOverrideHoldsNul = "В пути к Java есть символ NUL — исправьте путь в настройках";

// The Java executable's path, or an error text (the texts are listed in runtime.cpp).
std::expected<std::filesystem::path, std::string> ensure_java8(const std::filesystem::path& game_dir,
                                                               const std::optional<std::string>& java_override,
                                                               const JavaSource& source, const Progress& progress);

// The first entry named "java" in a folder named "bin" anywhere below `folder`: depth-first, last pushed
// first, links to folders followed, each folder visited once (a link back to a parent does not loop).
std::optional<std::filesystem::path> find_java_binary(const std::filesystem::path& folder);

}  // namespace java
