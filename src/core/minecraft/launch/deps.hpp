// The launch's calls into the Java runtime and the game's process record, in one place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.hpp"

namespace minecraft::launch_deps {

using Progress = std::function<void(std::string_view, std::uint8_t)>;

// Gives a path or an error text. Of config only the Java API address and the target system are
// used; java_override is handed on as it is, set or not.
std::expected<std::filesystem::path, std::string> ensure_java(const app::Config& config,
                                                              const std::filesystem::path& game_dir,
                                                              const std::optional<std::string>& java_override,
                                                              const Progress& progress);
// None when no running game is found for this folder.
std::optional<std::uint32_t> running_game_pid(const std::filesystem::path& game_dir);
// Takes the signed pid that start_game_process returns and records it as an unsigned number.
void write_pid(const std::filesystem::path& game_dir, pid_t pid);
void clear_pid(const std::filesystem::path& game_dir);

}  // namespace minecraft::launch_deps
