// Graphics presets: one name turns into the game's memory, the optional mods OptiFine needs and the option tables.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "minecraft/options/option_files.hpp"

namespace minecraft {

inline constexpr std::string_view kEnhancedShaderPack = "Sildurs-Enhanced-Default-v1.20.zip";
inline constexpr std::string_view kVibrantShaderPack = "Sildurs-Vibrant-Shaders-v2.02-Lite.zip";
inline constexpr std::string_view kEnhancedShaderModId = "shader-sildurs-enhanced-default";
inline constexpr std::string_view kVibrantShaderModId = "shader-sildurs-vibrant-lite";

// "laptop"/"fps" -> "laptop", "max"/"ultra" -> "max", "shaders", anything else -> "standard". Exact case.
std::string normalise_preset_name(std::string_view received);

// The game memory (MiB) for a stored preset on a machine with `total_mb` MiB.
std::uint32_t preset_ram_mb(std::string_view preset, std::uint64_t total_mb);

// Every "shaders-mod" removed (order kept), then "optifine" appended when absent.
std::vector<std::string> optifine_adjustment(std::vector<std::string> ids);

// The shader preset's pick from the mod list: Vibrant when its id is listed, else Enhanced (its id appended when
// neither is listed). Answers the pack's file name.
std::string choose_shader_pack(std::vector<std::string>& ids);

// The pair lists of one stored preset; `shaders_on` changes the three values that follow the shader choice.
KvPairs preset_options_txt(std::string_view preset, bool shaders_on);
KvPairs preset_optionsof_txt(std::string_view preset, bool shaders_on);
// cloudShadow, oldLighting, oldHandLight, tweakBlockDamage, shadowClipFrustrum.
const KvPairs& shader_extras();

// Whether a "shaderPack" value names a real pack (not empty, "off", "none", "(none)", "(internal)").
bool shader_value_is_on(std::string_view value);
// The first "shaderPack=" line's trimmed value of the game folder's optionsshaders.txt, if any.
std::optional<std::string> read_shader_pack_value(const std::filesystem::path& game_dir);

// Writes the preset's three option files; the caller holds the folder's option-file lock. Errors:
// "Failed to create game dir: {}" or the text of merge_kv_file.
std::expected<void, std::string> apply_graphics_preset_files(const std::filesystem::path& game_dir,
                                                             std::string_view preset,
                                                             std::optional<std::string> shader_pack);

}  // namespace minecraft
