// The game's LWJGL 2.9.1 jar with its macOS display class swapped for the launcher's fixed one (macOS only).
//
// The fixed class is a build input: the CMake cache variable LAUNCHER_MACOS_DISPLAY_CLASS names the class
// file. A build given none carries no class, and its macOS launch keeps the library's own jar; Linux always
// keeps the library jar (LWJGL uses its Linux display class there).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/target_os.hpp"

namespace minecraft {

inline constexpr std::string_view kMacosDisplayEntry = "org/lwjgl/opengl/MacOSXDisplay.class";

// The fixed class compiled into this build; empty when the build was given none.
std::string_view macos_display_class();

// Rewrites `source` entry by entry into `target` (through "<target>.tmp" and a rename): directories stored
// with mode 040755, files deflated with mode 0100644, every entry dated 1980-01-01 00:00:00, nothing else
// carried over; the content of the macOS display class is `replacement`. Errors name the failed step.
std::expected<void, std::string> repack_lwjgl_jar(const std::filesystem::path& source,
                                                  const std::filesystem::path& target, std::string_view replacement);
// The same with the compiled-in class.
std::expected<void, std::string> repack_lwjgl_with_macos_fix(const std::filesystem::path& source,
                                                             const std::filesystem::path& target);

// The launch's use of it: on macOS, with a fixed class, replaces the first class-path entry named
// "lwjgl-2.9.1.jar" by `tools/lwjgl-2.9.1-macos.jar` of the game folder, building that jar once when missing
// (a failed build removes the target and is the launch's error). Elsewhere the class path stays as it is.
std::expected<void, std::string> apply_lwjgl_macos_fix(platform::TargetOs os, const std::filesystem::path& game_dir,
                                                       std::vector<std::filesystem::path>& class_path,
                                                       std::string_view fixed_class = macos_display_class());

}  // namespace minecraft
