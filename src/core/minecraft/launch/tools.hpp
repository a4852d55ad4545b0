// The two files the launch keeps in `tools/`: the splash jar (first on the class path, it replaces the logo the
// game shows while it starts) and the game's Dock icon. Both are the program's own artwork, built in memory.
#pragma once

#include <filesystem>
#include <string>

#include "platform/target_os.hpp"

namespace minecraft {

// The bytes of the splash jar: a ZIP holding a manifest and assets/minecraft/textures/gui/title/mojang.png.
// The same bytes on every call and every run, so a byte comparison at each launch finds it unchanged.
const std::string& embedded_splash_jar();
// The bytes of the Dock icon (ICNS).
const std::string& embedded_dock_icon();

std::filesystem::path splash_jar_path(const std::filesystem::path& game_dir);

// Writes the splash jar when it is missing or differs; failures are ignored.
void ensure_splash_jar(const std::filesystem::path& game_dir);
// Writes the Dock icon when it is missing or its size differs (macOS only: no other system shows it); failures
// are ignored.
void ensure_dock_icon(const std::filesystem::path& game_dir, platform::TargetOs os);

}  // namespace minecraft
