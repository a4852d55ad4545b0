/*
 * Passes the launch's requests on to the Java runtime and process-control code, adapting only the
 * arguments.
 */
#include "minecraft/launch/deps.hpp"

#include "java/runtime.hpp"
#include "minecraft/launch/process_control.hpp"
#include "platform/fs.hpp"

namespace minecraft::launch_deps {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> ensure_java(const app::Config& config, const fs::path& game_dir,
                                                 const std::optional<std::string>& java_override,
                                                 const Progress& progress) {
  // The braces take the Java API address and target system from the config and leave the third
  // value empty.
  return java::ensure_java8(game_dir, java_override, {config.endpoints.java_api_url, config.os, {}}, progress);
}

std::optional<std::uint32_t> running_game_pid(const fs::path& game_dir) { return find_running_game_pid(game_dir); }

// pid has to be that of a started process: the cast would turn -1 into 4294967295.
void write_pid(const fs::path& game_dir, pid_t pid) { write_game_pid(game_dir, static_cast<std::uint32_t>(pid)); }

void clear_pid(const fs::path& game_dir) { clear_game_pid(game_dir); }

}  // namespace minecraft::launch_deps
