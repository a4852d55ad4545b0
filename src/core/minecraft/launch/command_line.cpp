/*
 * Builds the argument list that follows the Java program: JVM options first, then the main class,
 * then the game's own arguments. Paths are put in unquoted, so spaces in them stay intact only if
 * the list is passed on without a shell.
 */
#include "minecraft/launch/command_line.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace minecraft {

// 1024 becomes 2048, 4096 stays, 32768 becomes 16384. The floor also keeps -Xmx above the fixed
// -Xms1024M; a JVM refuses to start with an initial heap larger than the maximum.
std::uint32_t memory_limit_mb(std::uint32_t ram_mb) { return std::clamp<std::uint32_t>(ram_mb, 2048, 16384); }

std::filesystem::path dock_icon_path(const std::filesystem::path& game_dir) {
  return game_dir / "tools" / "game-dock-icon.icns";
}

std::vector<std::string> game_arguments(const GameCommandInputs& in) {
  using platform::path_text;
  std::vector<std::string> a;
  if (in.os == platform::TargetOs::MacOs) {
    a.push_back("-Xdock:name=Varnholt Brightmoor #1");
    a.push_back(fmt::format("-Xdock:icon={}", path_text(dock_icon_path(in.game_dir))));
  }
  // Everything here must stay ahead of kMainClass: what follows the class name goes to the game,
  // not to the JVM.
  a.insert(a.end(), {"-Dsun.java2d.metal=false", "-Dsun.java2d.opengl=false", "-Xms1024M",
                     fmt::format("-Xmx{}M", memory_limit_mb(in.ram_mb)), "-XX:+UseG1GC", "-Dfile.encoding=UTF-8",
                     fmt::format("-Djava.library.path={}", path_text(in.natives_dir)),
                     fmt::format("-javaagent:{}={}", path_text(in.agent_jar), in.auth_url), "-cp", in.class_path,
                     kMainClass});
  a.insert(a.end(), {"--username", in.nickname, "--version", in.version + "-Forge", "--gameDir",
                     path_text(in.game_dir), "--assetsDir", path_text(in.assets_dir), "--assetIndex", in.asset_index,
                     "--uuid", in.uuid, "--accessToken", in.access_token, "--userType", "mojang", "--userProperties",
                     "{}", "--tweakClass", "cpw.mods.fml.common.launcher.FMLTweaker"});
  if (in.auto_connect) {
    a.insert(a.end(), {"--server", in.server_host, "--port", std::to_string(in.server_port)});
  }
  return a;
}

}  // namespace minecraft
