// The user's folders: where state.json and the default game folder live.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/target_os.hpp"

namespace platform {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

struct Folders {
  std::filesystem::path config;  // holds varnholt-minecraft/state.json
  std::filesystem::path data;    // holds the default game folder
};

// macOS: both in ~/Library/Application Support. Linux: $XDG_CONFIG_HOME (else ~/.config) and
// $XDG_DATA_HOME (else ~/.local/share); relative XDG values are ignored as the XDG rules say.
// No home folder at all: the current folder.
Folders user_folders(TargetOs os, const EnvLookup& env = process_env);

std::filesystem::path launcher_config_dir(const Folders& f);  // <config>/varnholt-minecraft
std::filesystem::path state_file_path(const Folders& f);      // <config>/varnholt-minecraft/state.json
std::filesystem::path default_game_dir(const Folders& f);     // <data>/VarnholtMinecraft

}  // namespace platform
