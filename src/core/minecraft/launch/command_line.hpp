// The game's command line: a pure function of what the launch prepared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/target_os.hpp"

namespace minecraft {

struct GameCommandInputs {
  platform::TargetOs os = platform::host_os();
  std::filesystem::path game_dir;  // absolute
  std::uint32_t ram_mb = 4096;
  bool auto_connect = false;
  std::string nickname;
  std::string uuid;
  std::string access_token;
  std::string auth_url;  // the session's yggdrasilUrl, else the manifest's
  std::string version;   // the manifest's minecraftVersion
  std::filesystem::path natives_dir;
  std::filesystem::path assets_dir;
  std::string asset_index;
  std::filesystem::path agent_jar;
  std::string class_path;  // already joined
  std::string server_host;
  std::uint16_t server_port = 25565;
};

inline constexpr const char* kMainClass = "net.minecraft.launchwrapper.Launch";
inline constexpr const char* kProcessLinkName = "Varnholt Brightmoor";

// ramMb clamped to 2048..16384.
std::uint32_t memory_limit_mb(std::uint32_t ram_mb);

// The JVM and game arguments, in order. The two -Xdock arguments exist only on macOS: other JVMs refuse them.
std::vector<std::string> game_arguments(const GameCommandInputs& in);

// The Dock icon the -Xdock:icon argument names.
std::filesystem::path dock_icon_path(const std::filesystem::path& game_dir);

}  // namespace minecraft
