/*
 * Turns a graphics preset into concrete settings: a memory size, changes to a list of mod ids, and
 * key/value pairs for the option files. The name, memory, mod list and table functions work only
 * on their arguments; the disk is touched by read_shader_pack_value and
 * apply_graphics_preset_files. The latter decides once whether shaders are on and hands that
 * answer to both tables, so options.txt and optionsof.txt agree. The tables hold just the keys a
 * preset sets, and merge_kv_file leaves the player's other lines alone.
 */
#include "minecraft/options/presets.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "minecraft/crash/diagnosis.hpp"
#include "minecraft/crash/text.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

std::string normalise_preset_name(std::string_view received) {
  if (received == "laptop" || received == "fps") return "laptop";
  if (received == "max" || received == "ultra") return "max";
  if (received == "shaders") return "shaders";
  return "standard";
}

std::uint32_t preset_ram_mb(std::string_view preset, std::uint64_t total_mb) {
  // Columns: T >= 24000, 14000 <= T < 24000, 7000 <= T < 14000, T < 7000.
  static constexpr std::uint32_t laptop[] = {3584, 3584, 3072, 2560};
  static constexpr std::uint32_t max[] = {7168, 6144, 4608, 3584};
  static constexpr std::uint32_t standard[] = {6144, 5120, 4096, 3072};
  // Tested from the largest bound down, each bound belonging to the larger class: 16384 gives
  // column 1, so "max" gets 6144, while 8192 gives column 2 and "standard" gets 4096.
  int col = total_mb >= 24000 ? 0 : total_mb >= 14000 ? 1 : total_mb >= 7000 ? 2 : 3;
  if (preset == "laptop") return laptop[col];
  if (preset == "max") return max[col];
  // "shaders" has no row of its own and takes the standard one, as does an unknown name.
  return standard[col];
}

std::vector<std::string> optifine_adjustment(std::vector<std::string> ids) {
  // {"shaders-mod", "a"} becomes {"a", "optifine"}. A second run changes nothing, so it is fine to
  // adjust a list that was adjusted before.
  std::erase(ids, "shaders-mod");
  if (std::find(ids.begin(), ids.end(), "optifine") == ids.end()) ids.emplace_back("optifine");
  return ids;
}

std::string choose_shader_pack(std::vector<std::string>& ids) {
  auto has = [&](std::string_view id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // Vibrant wins when both ids are listed, and the list is then left as it is. The caller's list
  // grows only when neither id is there, so the chosen pack's id is in the list afterwards either
  // way.
  if (has(kVibrantShaderModId)) return std::string(kVibrantShaderPack);
  if (!has(kEnhancedShaderModId)) ids.emplace_back(kEnhancedShaderModId);
  return std::string(kEnhancedShaderPack);
}

KvPairs preset_options_txt(std::string_view preset, bool shaders_on) {
  // The "laptop" and "shaders" tables are fixed and ignore shaders_on; only the two below depend
  // on it.
  if (preset == "laptop")
    return {{"renderDistance", "6"}, {"fancyGraphics", "false"}, {"ao", "0"},        {"clouds", "false"},
            {"particles", "2"},      {"mipmapLevels", "0"},      {"maxFps", "260"},  {"enableVsync", "false"},
            {"fboEnable", "true"},   {"useVbo", "true"}};
  if (preset == "shaders")
    return {{"renderDistance", "10"}, {"fancyGraphics", "true"}, {"ao", "2"},       {"clouds", "false"},
            {"particles", "1"},       {"mipmapLevels", "0"},     {"maxFps", "260"}, {"enableVsync", "false"},
            {"fboEnable", "true"},    {"useVbo", "true"}};
  // Clouds are the inverse of the shader choice for "max" and "standard".
  const char* clouds = shaders_on ? "false" : "true";
  // With shaders on, "max" also lowers its render distance from 12 to 10.
  if (preset == "max")
    return {{"renderDistance", shaders_on ? "10" : "12"}, {"fancyGraphics", "true"}, {"ao", "2"},
            {"clouds", clouds},                          {"particles", "0"},        {"mipmapLevels", "0"},
            {"maxFps", "260"},                           {"enableVsync", "false"},  {"fboEnable", "true"},
            {"useVbo", "true"}};
  return {{"renderDistance", "10"}, {"fancyGraphics", "true"}, {"ao", "1"},       {"clouds", clouds},
          {"particles", "1"},       {"mipmapLevels", "0"},     {"maxFps", "260"}, {"enableVsync", "false"},
          {"fboEnable", "true"},    {"useVbo", "true"}};
}

KvPairs preset_optionsof_txt(std::string_view preset, bool shaders_on) {
  if (preset == "laptop")
    return {{"ofFogType", "3"},
            {"ofFogStart", "0.8"},
            {"ofFastMath", "true"},
            {"ofFastRender", "false"},
            {"ofSmoothFps", "false"},
            {"ofSmoothWorld", "true"},
            {"ofChunkLoading", "0"},
            {"ofTrees", "1"},
            {"ofWater", "1"},
            {"ofGrass", "1"},
            {"ofRain", "1"},
            {"ofAnimatedWater", "2"},
            {"ofAnimatedLava", "2"},
            {"ofAnimatedFire", "false"},
            {"ofAnimatedPortal", "false"},
            {"ofAnimatedRedstone", "false"},
            {"ofAnimatedExplosion", "false"},
            {"ofAnimatedFlame", "false"},
            {"ofAnimatedSmoke", "false"},
            {"ofVoidParticles", "false"},
            {"ofWaterParticles", "false"},
            {"ofPortalParticles", "false"},
            {"ofPotionParticles", "false"},
            {"ofDrippingWaterLava", "false"},
            {"ofAnimatedTerrain", "false"},
            {"ofAnimatedItems", "false"},
            {"ofAaLevel", "0"},
            {"ofAfLevel", "1"}};
  if (preset == "shaders")
    return {{"ofFogType", "2"},        {"ofFastMath", "false"},     {"ofFastRender", "false"},
            {"ofSmoothFps", "false"},  {"ofSmoothWorld", "true"},   {"ofChunkLoading", "0"},
            {"ofTrees", "0"},          {"ofWater", "0"},            {"ofGrass", "0"},
            {"ofRain", "0"},           {"ofAnimatedWater", "0"},    {"ofAnimatedLava", "0"},
            {"ofAnimatedTerrain", "false"}, {"ofAnimatedItems", "true"}, {"ofAaLevel", "0"},
            {"ofAfLevel", "1"}};
  // "standard" and "max" share one column.
  return {{"ofFogType", "2"},
          {"ofFastMath", shaders_on ? "false" : "true"},
          {"ofFastRender", "false"},
          {"ofSmoothFps", "false"},
          {"ofSmoothWorld", "true"},
          {"ofChunkLoading", "0"},
          {"ofTrees", "0"},
          {"ofWater", "0"},
          {"ofGrass", "0"},
          {"ofRain", "0"},
          {"ofAnimatedWater", "0"},
          {"ofAnimatedLava", "0"},
          {"ofAnimatedFire", "true"},
          {"ofAnimatedPortal", "true"},
          {"ofAnimatedRedstone", "true"},
          {"ofAnimatedExplosion", "true"},
          {"ofAnimatedFlame", "true"},
          {"ofAnimatedSmoke", "true"},
          {"ofAnimatedTerrain", "false"},
          {"ofAnimatedItems", "true"},
          {"ofAaLevel", "0"},
          {"ofAfLevel", "1"}};
}

const KvPairs& shader_extras() {
  // One shared list, returned by reference: callers insert with begin() and end() from two
  // separate calls, which must belong to the same vector.
  static const KvPairs extras = {{"cloudShadow", "false"},
                                 {"oldLighting", "false"},
                                 {"oldHandLight", "false"},
                                 {"tweakBlockDamage", "false"},
                                 {"shadowClipFrustrum", "true"}};
  return extras;
}

namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past the end of b. Only A to Z are
  // folded, independent of the locale, and bytes of non-ASCII characters must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

bool shader_value_is_on(std::string_view value) {
  // The whole value must match, in any ASCII case: "OFF" is off, while "off.zip" counts as a pack.
  for (std::string_view off : {"", "off", "none", "(none)", "(internal)"})
    if (iequals_ascii(value, off)) return false;
  return true;
}

std::optional<std::string> read_shader_pack_value(const fs::path& game_dir) {
  auto bytes = platform::read_file(game_dir / "optionsshaders.txt");
  if (!bytes) return std::nullopt;
  // The lines are examined as views, so this string has to outlive the loop; the answer is copied
  // out of it.
  std::string text = platform::utf8_lossy(*bytes);
  for (auto line : split_report_lines(text))
    if (line.starts_with("shaderPack=")) return std::string(trim_unicode(line.substr(11)));
  return std::nullopt;
}

std::expected<void, std::string> apply_graphics_preset_files(const fs::path& game_dir, std::string_view received,
                                                             std::optional<std::string> shader_pack) {
  // Only "fps" is translated here. Other names are expected in their stored form, and one the
  // tables do not know gets the standard values.
  std::string_view preset = received == "fps" ? "laptop" : received;
  std::error_code ec;
  fs::create_directories(game_dir, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create game dir: {}", platform::errno_text(ec.value())));

  bool on;
  // The preset decides first, then a pack given by the caller, and only then the file on disk.
  if (preset == "laptop") {
    on = false;
  } else if (preset == "shaders") {
    on = true;
  } else if (shader_pack) {
    on = !shader_pack->empty() && !iequals_ascii(*shader_pack, "off");
  } else {
    // With no pack given, the player's current choice counts, so "max" and "standard" fit whatever
    // optionsshaders.txt says; a missing file or line means off.
    auto value = read_shader_pack_value(game_dir);
    on = value && shader_value_is_on(*value);
  }

  // "laptop" overrides even a pack the caller passed, while "shaders" fills in Enhanced only when
  // none was passed. For other presets an absent pack stays absent, which leaves the player's
  // shaderPack line untouched below.
  if (preset == "laptop")
    shader_pack = "OFF";
  else if (preset == "shaders" && !shader_pack)
    shader_pack = std::string(kEnhancedShaderPack);

  // The writes stop at the first failure, and files already merged keep their new values.
  if (auto r = merge_kv_file(game_dir / "options.txt", ':', preset_options_txt(preset, on)); !r) return r;
  if (auto r = merge_kv_file(game_dir / "optionsof.txt", ':', preset_optionsof_txt(preset, on)); !r) return r;
  if (shader_pack) {
    KvPairs pairs = {{"shaderPack", *shader_pack}};
    // Switching off writes the shaderPack key alone; the extra shader settings go in only along
    // with a pack.
    if (!iequals_ascii(*shader_pack, "OFF")) pairs.insert(pairs.end(), shader_extras().begin(), shader_extras().end());
    if (auto r = merge_kv_file(game_dir / "optionsshaders.txt", '=', pairs); !r) return r;
  } else if (on) {
    // Shaders are on through the player's own pack, so the extras are set without naming a pack.
    if (auto r = merge_kv_file(game_dir / "optionsshaders.txt", '=', shader_extras()); !r) return r;
  }
  return {};
}

}  // namespace minecraft
