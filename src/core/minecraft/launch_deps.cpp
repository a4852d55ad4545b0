/*
 * Finds the Java executable for a launch and forwards the handling of the game's process id to the
 * functions of process.hpp.
 */
#include "minecraft/launch_deps.hpp"

#include <fmt/format.h>

#include "minecraft/process.hpp"
#include "platform/fs.hpp"

// TEMP: the Java stand-in goes when the runtime module is merged.
namespace minecraft::launch_deps {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> ensure_java(const app::Config&, const fs::path& game_dir,
                                                 const std::optional<std::string>& java_override, const Progress&) {
  // A path chosen by the user is final: if it does not exist the call fails, with no fallback to
  // the bundled runtime.
  if (java_override && !java_override->empty()) {
    if (fs::exists(*java_override)) return fs::path(*java_override);
    return std::unexpected(fmt::format("Указанный путь к Java не найден: {}", *java_override));
  }
  std::error_code ec;
  // Accepts the first file whose path ends in bin/java, at any depth. A missing folder sets ec, so
  // the loop is skipped and the error below is returned.
  for (auto it = fs::recursive_directory_iterator(game_dir / "runtime" / "jre8", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() == "java" && it->path().parent_path().filename() == "bin") return it->path();
  }
  return std::unexpected(std::string("Не найден исполняемый файл Java 8 после распаковки"));
}

std::optional<std::uint32_t> running_game_pid(const fs::path& game_dir) { return find_running_game_pid(game_dir); }

void write_pid(const fs::path& game_dir, pid_t pid) { write_game_pid(game_dir, static_cast<std::uint32_t>(pid)); }

void clear_pid(const fs::path& game_dir) { clear_game_pid(game_dir); }

}  // namespace minecraft::launch_deps
