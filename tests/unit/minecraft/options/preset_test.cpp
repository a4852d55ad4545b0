/*
 * Checks the graphics presets at two levels: the pure functions that give names, memory sizes, mod
 * lists and option tables, and the command that writes them into a game folder and stores the
 * settings. The command tests prepare a harness, apply a preset through a context, and compare
 * files, memory and saved state. Golden folders fix the full output, while smaller cases cover
 * shader detection, new folders and manifest defaults. The failure tests show the order of work:
 * option files first, then the settings in memory, then the state file.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/command_bodies.hpp"
#include "fakes/http_fake.hpp"
#include "minecraft/options/presets.hpp"
#include "platform/memory.hpp"
#include "support/command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandHarness;
using testing_support::read_text;
using testing_support::write_text;
using Mods = std::optional<std::vector<std::string>>;

const fs::path kVisual = fs::path(LAUNCHER_TEST_FIXTURES) / "visual";
const char* const kOptionFiles[] = {"options.txt", "optionsof.txt", "optionsshaders.txt"};

// A manifest whose default optional mods are "journeymap" and "shaders-mod".
std::string manifest_json() {
  // optifine is listed but not enabled by default, so when it appears in a resulting list, the
  // preset's adjustment put it there.
  return R"({"minecraftVersion":"1.7.10","yggdrasilUrl":"https://auth.example/authserver",
    "filesBaseUrl":"https://files.example/pack","serverHost":"mc.example","serverPort":25565,
    "authlibInjector":{"path":"authlib-injector.jar","fallbackUrl":"https://fallback.example/a.jar"},
    "optionalMods":[{"id":"journeymap","name":"JourneyMap","defaultEnabled":true},
                    {"id":"optifine","name":"OptiFine","defaultEnabled":false},
                    {"id":"shaders-mod","name":"ShadersMod","defaultEnabled":true}],
    "files":[]})";
}

// Needs a folder without option files, since copy_file throws when the target already exists.
void copy_start(const fs::path& game) {
  fs::create_directories(game);
  for (auto f : kOptionFiles) fs::copy_file(kVisual / "start" / f, game / f);
}

// Each option file equals the golden one where the case has it, else the starting file, byte for byte.
void expect_golden(const fs::path& game, const std::string& golden) {
  for (auto f : kOptionFiles) {
    fs::path expected = fs::exists(kVisual / golden / f) ? kVisual / golden / f : kVisual / "start" / f;
    EXPECT_EQ(read_text(game / f), read_text(expected)) << golden << "/" << f;
  }
}

// A failed command is recorded as a test failure and gives an empty document, so the caller goes
// on without dereferencing an error.
json::Doc answer_of(const commands::Result& r) {
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *json::parse_document(*r) : json::Doc();
}

// Names match with case and anything unknown becomes "standard", so "Laptop" is not "laptop".
TEST(Presets, NamesAndMemoryTable) {
  struct Name { const char* in; const char* out; };
  for (Name n : {Name{"laptop", "laptop"}, Name{"fps", "laptop"}, Name{"max", "max"}, Name{"ultra", "max"},
                 Name{"shaders", "shaders"}, Name{"standard", "standard"}, Name{"balanced", "standard"},
                 Name{"Standard", "standard"}, Name{"Laptop", "standard"}, Name{"", "standard"}})
    EXPECT_EQ(minecraft::normalise_preset_name(n.in), n.out) << n.in;

  struct Mem { std::uint64_t total; std::uint32_t laptop, max, standard; };
  // The limits 24000, 14000 and 7000 belong to the upper step: 14000 gives "max" 6144, while 13999
  // gives 4608. "laptop" gains nothing at 24000, and "shaders" uses the sizes of "standard". A
  // total of 0 falls into the lowest step.
  for (Mem m : {Mem{32768, 3584, 7168, 6144}, Mem{24000, 3584, 7168, 6144}, Mem{23999, 3584, 6144, 5120},
                Mem{16384, 3584, 6144, 5120}, Mem{14000, 3584, 6144, 5120}, Mem{13999, 3072, 4608, 4096},
                Mem{7000, 3072, 4608, 4096}, Mem{6999, 2560, 3584, 3072}, Mem{0, 2560, 3584, 3072}}) {
    EXPECT_EQ(minecraft::preset_ram_mb("laptop", m.total), m.laptop) << m.total;
    EXPECT_EQ(minecraft::preset_ram_mb("max", m.total), m.max) << m.total;
    EXPECT_EQ(minecraft::preset_ram_mb("standard", m.total), m.standard) << m.total;
    EXPECT_EQ(minecraft::preset_ram_mb("shaders", m.total), m.standard) << m.total;
  }
}

TEST(Presets, OptiFineAdjustmentAndShaderChoice) {
  using V = std::vector<std::string>;
  // Both copies of shaders-mod go, the rest keep their order, and optifine is appended only if it
  // is not already there.
  EXPECT_EQ(minecraft::optifine_adjustment({"shaders-mod", "journeymap", "shaders-mod"}), (V{"journeymap", "optifine"}));
  EXPECT_EQ(minecraft::optifine_adjustment({"optifine"}), (V{"optifine"}));
  EXPECT_EQ(minecraft::optifine_adjustment({}), (V{"optifine"}));
  // With both shader ids present Vibrant wins, although Enhanced stands first, and the list is
  // left alone.
  V both{"shader-sildurs-enhanced-default", "shader-sildurs-vibrant-lite"};
  EXPECT_EQ(minecraft::choose_shader_pack(both), "Sildurs-Vibrant-Shaders-v2.02-Lite.zip");
  EXPECT_EQ(both.size(), 2u);
  // With neither id present, the function picks Enhanced and also adds its id to the caller's
  // list, so the argument is both input and output.
  V none{"optifine"};
  EXPECT_EQ(minecraft::choose_shader_pack(none), "Sildurs-Enhanced-Default-v1.20.zip");
  EXPECT_EQ(none, (V{"optifine", "shader-sildurs-enhanced-default"}));
  // Fixes the number of entries in each table, so an added or dropped key shows up here.
  EXPECT_EQ(minecraft::preset_optionsof_txt("laptop", false).size(), 28u);
  EXPECT_EQ(minecraft::preset_optionsof_txt("standard", false).size(), 22u);
  EXPECT_EQ(minecraft::preset_optionsof_txt("shaders", true).size(), 16u);
}

// Every preset against the same starting folder (which has a real shader pack chosen): exactly its tables, the
// memory from this machine, and keys the presets do not name left as they were.
TEST(Presets, EachPresetWritesExactlyItsTables) {
  struct Case {
    std::string argument;
    std::string golden;
    Mods mods_before;
    Mods mods_after;
  };
  // A null list stays null for the presets other than "shaders", but an empty one is a real list
  // and gains optifine, as the "ultra" case shows. The "shaders" case already names Vibrant, so no
  // second shader id is added.
  const std::vector<Case> cases = {
      {"laptop", "preset-laptop", Mods{{"shaders-mod", "journeymap"}}, Mods{{"journeymap", "optifine"}}},
      {"fps", "preset-laptop", std::nullopt, std::nullopt},
      {"standard", "preset-standard", std::nullopt, std::nullopt},
      {"balanced", "preset-standard", Mods{{"optifine"}}, Mods{{"optifine"}}},
      {"max", "preset-max", std::nullopt, std::nullopt},
      {"ultra", "preset-max", Mods{std::vector<std::string>{}}, Mods{{"optifine"}}},
      {"shaders", "preset-shaders", Mods{{"shader-sildurs-vibrant-lite", "shaders-mod"}},
       Mods{{"shader-sildurs-vibrant-lite", "optifine"}}},
  };
  // The expected memory comes from the same detection on the same machine, so the test passes
  // whatever its size.
  const std::uint64_t total = platform::detect_total_memory_mb(platform::TargetOs::Linux);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    CommandHarness h;
    copy_start(h.game());
    // The theme is a setting no preset names; it must come out unchanged.
    h.edit_settings([&](auto& s) {
      s.enabled_optional_mods = c.mods_before;
      s.theme = "dark";
    });
    auto ctx = h.context();
    auto doc = answer_of(commands::apply_graphics_preset(ctx, c.argument));
    expect_golden(h.game(), c.golden);

    // Aliases are not stored: after "fps" the settings say "laptop".
    auto stored = minecraft::normalise_preset_name(c.argument);
    auto s = h.settings();
    EXPECT_EQ(s.graphics_preset, stored);
    EXPECT_EQ(s.ram_mb, minecraft::preset_ram_mb(stored, total));
    EXPECT_EQ(s.enabled_optional_mods, c.mods_after);
    EXPECT_EQ(s.theme, "dark");
    EXPECT_EQ(doc, state::settings_doc(s));
    // Saved as answered.
    auto saved = state::load_state_file(h.config.folders);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->settings, s);
  }
}

// The "max" preset is milder when a shader pack is in use: render distance 10 instead of 12, and
// clouds and fast math off.
TEST(Presets, ShaderStateFollowsOptionsShaders) {
  struct Case { std::optional<std::string> file; bool on; };
  // Shaders count as off with no file, with OFF, (internal), (None) or a blank value, and with a
  // space before the equals sign, which makes it another key. A name still counts as on with
  // blanks or a carriage return around it, or when other lines come first.
  for (const Case& c : {Case{std::nullopt, false}, Case{"shaderPack=OFF\n", false}, Case{"shaderPack=(internal)\n", false},
                        Case{"shaderPack=  \n", false}, Case{"shaderPack = x.zip\n", false}, Case{"shaderPack=(None)\n", false},
                        Case{"shaderPack=Sildurs-Enhanced-Default-v1.20.zip\r\n", true}, Case{"a=b\nshaderPack= my.zip \n", true}}) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    CommandHarness h;
    if (c.file) write_text(h.game() / "optionsshaders.txt", *c.file);
    auto ctx = h.context();
    answer_of(commands::apply_graphics_preset(ctx, "max"));
    auto options = read_text(h.game() / "options.txt");
    // No newline in front of the searched text: in a newly made options.txt renderDistance can be
    // the very first line.
    EXPECT_NE(options.find(c.on ? "renderDistance:10\n" : "renderDistance:12\n"), std::string::npos);
    EXPECT_NE(options.find(c.on ? "clouds:false\n" : "clouds:true\n"), std::string::npos);
    EXPECT_NE(read_text(h.game() / "optionsof.txt").find(c.on ? "ofFastMath:false\n" : "ofFastMath:true\n"),
              std::string::npos);
    // Off: the file is not touched (nor created); on: the extras join the player's own line.
    if (!c.file) {
      EXPECT_FALSE(fs::exists(h.game() / "optionsshaders.txt"));
    } else if (!c.on) {
      EXPECT_EQ(read_text(h.game() / "optionsshaders.txt"), *c.file);
    } else {
      EXPECT_NE(read_text(h.game() / "optionsshaders.txt").find("shadowClipFrustrum=true\n"), std::string::npos);
    }
  }
}

// With no folder at all, "laptop" creates it and all three files, with the keys in table order. It
// writes shaderPack=OFF even though no file was there, where "max" would create none.
TEST(Presets, FreshFolderIsCreated) {
  CommandHarness h;
  auto ctx = h.context();
  answer_of(commands::apply_graphics_preset(ctx, "laptop"));
  EXPECT_EQ(read_text(h.game() / "optionsshaders.txt"), "shaderPack=OFF\n");
  EXPECT_TRUE(read_text(h.game() / "options.txt").starts_with("renderDistance:6\nfancyGraphics:false\n"));
  EXPECT_TRUE(read_text(h.game() / "optionsof.txt").starts_with("ofFogType:3\nofFogStart:0.8\n"));
}

TEST(Presets, ShaderPresetTakesManifestDefaults) {
  testing_support::HttpFake fake;
  fake.on("/api/launcher/manifest", [](const auto&) { return testing_support::json_reply(manifest_json()); });
  CommandHarness h;
  h.edit_settings([&](auto& s) { s.mc_auth_url = fake.base_url() + "/"; });
  auto ctx = h.context();
  // The null list becomes journeymap and shaders-mod from the manifest; then shaders-mod is
  // dropped, optifine added, and Enhanced joins as the default shader.
  answer_of(commands::apply_graphics_preset(ctx, "shaders"));
  EXPECT_EQ(h.settings().enabled_optional_mods,
            (Mods{{"journeymap", "optifine", "shader-sildurs-enhanced-default"}}));
  EXPECT_EQ(read_text(h.game() / "optionsshaders.txt"),
            "shaderPack=Sildurs-Enhanced-Default-v1.20.zip\ncloudShadow=false\noldLighting=false\noldHandLight=false\n"
            "tweakBlockDamage=false\nshadowClipFrustrum=true\n");

  // An unreachable manifest: the list starts empty, no error.
  CommandHarness h2;  // its mcAuthUrl is a closed port
  auto ctx2 = h2.context();
  answer_of(commands::apply_graphics_preset(ctx2, "shaders"));
  // The same steps on an empty list leave just the two ids that the preset itself adds.
  EXPECT_EQ(h2.settings().enabled_optional_mods, (Mods{{"optifine", "shader-sildurs-enhanced-default"}}));
}

TEST(Presets, FailuresKeepTheSettings) {
  CommandHarness h;
  auto before = h.settings();
  // The game folder cannot be created: a file stands in its way.
  write_text(h.game(), "not a folder");
  auto ctx = h.context();
  auto r = commands::apply_graphics_preset(ctx, "max");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to create game dir: ")) << r.error();
  // Settings in memory are compared first, then the state file: a preset that fails this early
  // must not even create one.
  EXPECT_EQ(h.settings(), before);
  EXPECT_FALSE(fs::exists(platform::state_file_path(h.config.folders)));

  // An option file that cannot be written: the earlier files stay rewritten, the settings are not stored.
  CommandHarness h2;
  fs::create_directories(h2.game() / "optionsof.txt");  // a folder where the file should be
  auto ctx2 = h2.context();
  auto r2 = commands::apply_graphics_preset(ctx2, "laptop");
  ASSERT_FALSE(r2);
  // The message has to name the file that failed, since options.txt was already written by then.
  EXPECT_TRUE(r2.error().find("optionsof.txt") != std::string::npos) << r2.error();
  EXPECT_TRUE(fs::exists(h2.game() / "options.txt"));
  // "balanced" is the value the harness begins with, so "laptop" was never stored.
  EXPECT_EQ(h2.settings().graphics_preset, "balanced");

  CommandHarness h3;
  h3.poison();
  auto ctx3 = h3.context();
  EXPECT_EQ(commands::apply_graphics_preset(ctx3, "max").error(), "State lock poisoned");
}

// The new settings enter memory before the save and are not rolled back when it fails: the caller
// gets an error, but the running program keeps the preset.
TEST(Presets, SaveFailureKeepsNewSettingsInMemory) {
  CommandHarness h;
  // The configuration folder's place is taken by a file, so state.json cannot be written.
  write_text(h.config.folders.config, "x");
  auto ctx = h.context();
  auto r = commands::apply_graphics_preset(ctx, "laptop");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to create config dir: ")) << r.error();
  EXPECT_EQ(h.settings().graphics_preset, "laptop");
}

// A setting the player changes while a preset works is not undone by the preset's answer.
TEST(Presets, ConcurrentSettingChangeSurvives) {
  testing_support::HttpFake fake;
  std::atomic<bool> release{false};
  // Holds the preset at its manifest request until the flag is set, giving the test a sure moment
  // in which to change settings.
  fake.on("/api/launcher/manifest", [&](const auto&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return testing_support::json_reply(manifest_json());
  });
  CommandHarness h;
  h.edit_settings([&](auto& s) { s.mc_auth_url = fake.base_url(); });
  std::thread worker([&] {
    auto ctx = h.context();
    answer_of(commands::apply_graphics_preset(ctx, "shaders"));
  });
  while (fake.count("/api/launcher/manifest") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Runs while the preset is waiting. If the preset held the settings lock during the request,
  // this call would block and the flag would never be set.
  h.edit_settings([](auto& s) {
    s.theme = "light";
    s.close_on_launch = false;
    s.enabled_optional_mods = std::vector<std::string>{"journeymap", "shader-sildurs-vibrant-lite"};
  });
  // Must come after the edit, or the preset could finish first and the test would prove nothing.
  release = true;
  worker.join();
  auto s = h.settings();
  EXPECT_EQ(s.theme, "light");
  EXPECT_FALSE(s.close_on_launch);
  EXPECT_EQ(s.graphics_preset, "shaders");
  // The preset's change is made to the player's new list.
  EXPECT_EQ(s.enabled_optional_mods, (Mods{{"journeymap", "shader-sildurs-vibrant-lite", "optifine"}}));
}

}  // namespace
