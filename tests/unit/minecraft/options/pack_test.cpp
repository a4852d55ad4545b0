/*
 * Runs the commands that apply a visual pack and report the pack state against a harness game
 * folder and a fake HTTP server, then compares the option files with golden folders. PackWorld
 * joins the server, the pack bodies, the manifest text and the harness. A test usually fills the
 * folder, adjusts settings or the manifest, applies a choice, and then looks at files, settings
 * and request counts. A successful apply answers with both packs and settings, so the answer can
 * be held against what was stored. Further cases cover the reading rules, failed downloads and
 * concurrent writers.
 */
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "fakes/http_fake.hpp"
#include "minecraft/options/packs.hpp"
#include "platform/digest.hpp"
#include "support/command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandHarness;
using testing_support::HttpFake;
using testing_support::read_text;
using testing_support::write_text;
using Mods = std::optional<std::vector<std::string>>;

const fs::path kVisual = fs::path(LAUNCHER_TEST_FIXTURES) / "visual";
const char* const kOptionFiles[] = {"options.txt", "optionsof.txt", "optionsshaders.txt"};
// Paths relative to the game folder. The same string follows "/files/" in a request and names the
// file in the manifest, so one constant ties together the disk, the address and the digest.
constexpr const char* kFaithful = "resourcepacks/ZurOvider-Faithful-x32-1.7.10.zip";
constexpr const char* kEnhanced = "shaderpacks/Sildurs-Enhanced-Default-v1.20.zip";
constexpr const char* kVibrant = "shaderpacks/Sildurs-Vibrant-Shaders-v2.02-Lite.zip";

// Overwrites one byte in 97 with the low byte of its index: places 0, 97 and 194 hold 0, 97 and
// 194, the others the fill. Cut or altered bodies therefore differ in digest, and the three fills
// give three distinct packs. The default size is far above the 1024 bytes up to which an existing
// file is fetched again.
std::string pack_bytes(char fill, std::size_t n = 200000) {
  std::string s(n, fill);
  for (std::size_t i = 0; i < n; i += 97) s[i] = static_cast<char>(i);
  return s;
}

// A manifest that lists `listed` (path, sha256) among its files; default optional mods journeymap and shaders-mod.
std::string manifest_json(std::vector<std::pair<std::string, std::string>> listed = {}) {
  std::string files;
  // The comma goes in front of an entry once there is earlier text, so no entries give "files":[]
  // and the JSON stays valid for one or several.
  for (auto& [path, sha] : listed)
    files += fmt::format(R"({}{{"path":"{}","urlPath":"{}","sha256":"{}","category":"shaderpack"}})",
                         files.empty() ? "" : ",", path, path, sha);
  // The doubled braces are literal braces to fmt; the single {} near the end takes the file
  // entries.
  return fmt::format(R"({{"minecraftVersion":"1.7.10","yggdrasilUrl":"https://auth.example/authserver",
    "filesBaseUrl":"https://files.example/pack","serverHost":"mc.example","serverPort":25565,
    "authlibInjector":{{"path":"authlib-injector.jar","fallbackUrl":"https://fallback.example/a.jar"}},
    "optionalMods":[{{"id":"journeymap","name":"JourneyMap","defaultEnabled":true}},
                    {{"id":"shaders-mod","name":"ShadersMod","defaultEnabled":true}}],
    "files":[{}]}})",
                     files);
}

// The manifest handler captures `this` and reads the member when a request arrives, so a test may
// assign another manifest after construction, provided it does so before the apply that needs it.
// For the same reason a PackWorld must stay where it was built. Bodies and manifest are declared
// before the server, so they are ready when the constructor body uses them and are destroyed after
// it.
struct PackWorld {
  explicit PackWorld(platform::TargetOs os = platform::TargetOs::Linux) : h(os) {
    fake.serve_bytes(std::string("/files/") + kFaithful, faithful);
    fake.serve_bytes(std::string("/files/") + kEnhanced, enhanced);
    fake.serve_bytes(std::string("/files/") + kVibrant, vibrant);
    fake.on("/api/launcher/manifest", [this](const auto&) { return testing_support::json_reply(manifest); });
    h.edit_settings([&](auto& s) { s.mc_auth_url = fake.base_url(); });
  }
  // copy_file without options throws when the target exists, so call this once per world, before
  // anything has written option files.
  void start_folder() {
    fs::create_directories(h.game());
    for (auto f : kOptionFiles) fs::copy_file(kVisual / "start" / f, h.game() / f);
  }
  // A context of its own for each call lets the threaded test call this from many threads at once.
  commands::Result apply(const std::string& kind, const std::string& id) {
    auto ctx = h.context();
    return commands::apply_visual_pack(ctx, kind, id);
  }
  // Asks the command again instead of reusing an apply's answer, so it shows what the folder holds
  // now. Both dereferences need a successful read, so a world with a poisoned lock cannot use it.
  json::Doc state() {
    auto ctx = h.context();
    return *json::parse_document(*commands::get_visual_packs_state(ctx));
  }
  // Manifest requests are left out, so zero means that no pack was asked for.
  std::size_t downloads() {
    return fake.count(std::string("/files/") + kFaithful) + fake.count(std::string("/files/") + kEnhanced) +
           fake.count(std::string("/files/") + kVibrant);
  }

  std::string faithful = pack_bytes('f');
  std::string enhanced = pack_bytes('e');
  std::string vibrant = pack_bytes('v');
  std::string manifest = manifest_json();
  HttpFake fake;
  CommandHarness h;
};

// A golden folder holds just the files its case changes; a file missing there must still equal the
// starting one. Passing "start" therefore checks that nothing was edited.
void expect_golden(const fs::path& game, const std::string& golden) {
  for (auto f : kOptionFiles) {
    fs::path expected = fs::exists(kVisual / golden / f) ? kVisual / golden / f : kVisual / "start" / f;
    EXPECT_EQ(read_text(game / f), read_text(expected)) << golden << "/" << f;
  }
}

// Digests, so a mismatch prints 64 characters and not the pack.
std::string digest_of(const fs::path& p) { return platform::sha256_hex(read_text(p)); }

// The active names come from the option files and the installed list from the disk, so a pack can
// be active here without being listed.
json::Doc packs_doc(std::string res, std::string shader, std::vector<std::string> installed, bool mac = false) {
  json::Doc d = json::Doc::object();
  d["activeResourcePack"] = res;
  d["activeShaderPack"] = shader;
  d["installedFiles"] = installed;
  d["isMacOs"] = mac;
  return d;
}

// Follows one shader pack through its whole life: first apply, a repeat, then "off". The order
// matters, since the later steps rely on the file and the mod list left by the first.
TEST(Packs, ShaderPackDownloadsOnceTurnsOptiFineOnAndShows) {
  PackWorld w;
  w.start_folder();
  // shaders-mod stands first so that the result shows both halves of the adjustment: it is
  // removed, journeymap keeps its place, and optifine is added at the end.
  w.h.edit_settings([](auto& s) { s.enabled_optional_mods = std::vector<std::string>{"shaders-mod", "journeymap"}; });
  auto r = w.apply("shaderpack", "sildurs-vibrant-lite");
  ASSERT_TRUE(r) << r.error();
  auto doc = *json::parse_document(*r);
  EXPECT_EQ(doc["packs"], packs_doc("vanilla", "sildurs-vibrant-lite", {kVibrant}));
  EXPECT_EQ(digest_of(w.h.game() / kVibrant), platform::sha256_hex(w.vibrant));
  // No ".part" file may remain beside the finished pack.
  EXPECT_FALSE(fs::exists(w.h.game() / (std::string(kVibrant) + ".part")));
  expect_golden(w.h.game(), "pack-vibrant");
  auto s = w.h.settings();
  EXPECT_EQ(s.enabled_optional_mods, (Mods{{"journeymap", "optifine"}}));
  // One settings value is compared in three places: the harness's memory, the command's answer and
  // the state file on disk.
  EXPECT_EQ(doc["settings"], state::settings_doc(s));
  EXPECT_EQ(state::load_state_file(w.h.config.folders)->settings, s);
  EXPECT_EQ(w.state(), doc["packs"]);

  // Again: the file is there, nothing is fetched.
  ASSERT_TRUE(w.apply("shaderpack", "sildurs-vibrant-lite"));
  EXPECT_EQ(w.downloads(), 1u);

  // "off" turns it off again and touches nothing else, nor the mod list.
  ASSERT_TRUE(w.apply("shaderpack", "off"));
  EXPECT_EQ(w.downloads(), 1u);
  EXPECT_EQ(w.state(), packs_doc("vanilla", "off", {kVibrant}));
  // The golden text is reused from its second line on, so this demands that the first line alone
  // became shaderPack=OFF and that the extra keys stayed.
  auto vibrant_shaders = read_text(kVisual / "pack-vibrant/optionsshaders.txt");
  EXPECT_EQ(read_text(w.h.game() / "optionsshaders.txt"),
            "shaderPack=OFF\n" + vibrant_shaders.substr(vibrant_shaders.find('\n') + 1));
  EXPECT_EQ(read_text(w.h.game() / "options.txt"), read_text(kVisual / "pack-vibrant/options.txt"));
  EXPECT_EQ(w.h.settings().enabled_optional_mods, (Mods{{"journeymap", "optifine"}}));
}

TEST(Packs, GoldenEditsForOffAndFaithful) {
  PackWorld w;
  w.start_folder();
  ASSERT_TRUE(w.apply("shaderpack", "off"));
  expect_golden(w.h.game(), "pack-off");
  // The list was null and stays null: "off" neither adds OptiFine nor fills in the manifest's
  // defaults.
  EXPECT_EQ(w.h.settings().enabled_optional_mods, std::nullopt);

  // A second world, because the first one's files are already edited; the macOS target should show
  // up as isMacOs in the answer.
  PackWorld w2(platform::TargetOs::MacOs);
  w2.start_folder();
  auto r = w2.apply("resourcepack", "faithful-32x");
  ASSERT_TRUE(r) << r.error();
  expect_golden(w2.h.game(), "pack-faithful");
  // sildurs-enhanced is active because the starting optionsshaders.txt names it, though its zip
  // was never downloaded, so the installed list has the Faithful pack alone.
  EXPECT_EQ((*json::parse_document(*r))["packs"],
            packs_doc("faithful-32x", "sildurs-enhanced", {kFaithful}, /*mac=*/true));
  // Back to vanilla: the list is emptied, the downloaded file stays and stays listed.
  ASSERT_TRUE(w2.apply("resourcepack", "vanilla"));
  // The newlines on both sides make this match a whole line, not the tail of another key or a
  // longer list.
  EXPECT_NE(read_text(w2.h.game() / "options.txt").find("\nresourcePacks:[]\n"), std::string::npos);
  EXPECT_EQ(w2.state(), packs_doc("vanilla", "sildurs-enhanced", {kFaithful}, true));
  EXPECT_EQ(w2.downloads(), 1u);
}

// Unknown ids and kinds are accepted without an error, and each falls back in its own way.
TEST(Packs, UnknownChoices) {
  PackWorld w;
  w.start_folder();
  // An unknown shader id: no download, the OptiFine adjustment, shaders off.
  ASSERT_TRUE(w.apply("shaderpack", "seus"));
  expect_golden(w.h.game(), "pack-off");
  // Unlike "off", an unknown id does adjust the list: null becomes the defaults journeymap and
  // shaders-mod, then shaders-mod gives way to optifine.
  EXPECT_EQ(w.h.settings().enabled_optional_mods, (Mods{{"journeymap", "optifine"}}));
  // An unknown resource pack id is written like vanilla; an unknown kind changes no file.
  ASSERT_TRUE(w.apply("resourcepack", "Faithful-32x"));
  EXPECT_NE(read_text(w.h.game() / "options.txt").find("\nresourcePacks:[]\n"), std::string::npos);
  auto before = read_text(w.h.game() / "options.txt");
  ASSERT_TRUE(w.apply("texturepack", "faithful-32x"));
  EXPECT_EQ(read_text(w.h.game() / "options.txt"), before);
  EXPECT_EQ(w.downloads(), 0u);
}

// An existing file of up to 1024 bytes is taken for a broken download and fetched again; from 1025
// on it is kept, whatever it contains.
TEST(Packs, SizeRuleAndAddress) {
  struct Case { std::size_t existing; bool fetched; };
  for (Case c : {Case{0, true}, Case{1024, true}, Case{1025, false}}) {
    SCOPED_TRACE(c.existing);
    PackWorld w;
    // Three trailing slashes must vanish when the pack's address is built, otherwise the target
    // checked below would not begin with a single slash.
    w.h.edit_settings([&](auto& s) { s.mc_auth_url = w.fake.base_url() + "///"; });
    write_text(w.h.game() / kEnhanced, std::string(c.existing, 'x'));
    // Any size counts as installed for the panel.
    EXPECT_EQ(w.state()["installedFiles"], json::Doc(std::vector<std::string>{kEnhanced}));
    ASSERT_TRUE(w.apply("shaderpack", "sildurs-enhanced"));
    EXPECT_EQ(w.downloads(), c.fetched ? 1u : 0u);
    // Requests can be looked at only where one was made; the 1025 case has none, and index 0 would
    // be out of range.
    if (c.fetched) {
      EXPECT_EQ(w.fake.requests_to(std::string("/files/") + kEnhanced)[0].target, std::string("/files/") + kEnhanced);
      EXPECT_FALSE(w.fake.requests_to(std::string("/files/") + kEnhanced)[0].header("authorization"));
    }
    // A fetched file has grown to the full 200000 bytes, while the kept one still has its 1025.
    EXPECT_EQ(read_text(w.h.game() / kEnhanced).size(), c.fetched ? w.enhanced.size() : c.existing);
  }
}

// Whatever goes wrong during the fetch, the option files, the settings and the installed list must
// look as they did before. That holds only if the download is finished and checked before any of
// them is edited.
TEST(Packs, DownloadFailuresChangeNothing) {
  struct Case {
    std::string name;
    testing_support::FakeHandler handler;
    std::string manifest;
    std::string error_prefix;
  };
  const std::string body = pack_bytes('e');
  // Digest of the undamaged body. Listed in the manifest, it exposes a body that was cut or
  // altered on the way.
  const std::string good_sha = platform::sha256_hex(body);
  // Builds a handler that begins with the full body and lets `set` damage the reply. Body and
  // setter are captured by value because the handler runs later, when the server is asked.
  auto reply = [&](auto&& set) {
    return [body, set](const testing_support::FakeRequest&) {
      testing_support::FakeReply r;
      r.body = body;
      set(r);
      return r;
    };
  };
  std::vector<Case> cases = {
      {"404", [](const auto&) { return testing_support::status_reply(404, "no"); }, manifest_json(),
       "Сервер вернул HTTP 404 Not Found при загрузке shaderpacks/Sildurs-Enhanced-Default-v1.20.zip"},
      {"cut with a declared length", reply([](auto& r) { r.drop_after = 50000; }), manifest_json(),
       "Ошибка сохранения пака (shaderpacks/Sildurs-Enhanced-Default-v1.20.zip): "},
      // Without a length only the manifest's digest can tell a cut body.
      {"cut without a length", reply([](auto& r) { r.drop_after = 50000; r.no_length = true; }),
       manifest_json({{kEnhanced, good_sha}}),
       "Ошибка сохранения пака (shaderpacks/Sildurs-Enhanced-Default-v1.20.zip): SHA-256 не совпадает с манифестом"},
      {"wrong bytes", reply([](auto& r) { r.body[7] ^= 1; }), manifest_json({{kEnhanced, good_sha}}),
       "Ошибка сохранения пака (shaderpacks/Sildurs-Enhanced-Default-v1.20.zip): SHA-256 не совпадает с манифестом"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackWorld w;
    w.manifest = c.manifest;
    // Must follow the construction of the world, whose constructor registered the good body for
    // this path.
    w.fake.on(std::string("/files/") + kEnhanced, c.handler);
    w.start_folder();
    w.h.edit_settings([](auto& s) { s.enabled_optional_mods = std::vector<std::string>{"shaders-mod"}; });
    // Taken after the edit above, so the comparison below concerns the apply alone.
    auto before = w.h.settings();
    auto r = w.apply("shaderpack", "sildurs-enhanced");
    ASSERT_FALSE(r);
    // A prefix is enough because, in the cut case, the rest of the message comes from the
    // transport.
    EXPECT_TRUE(r.error().starts_with(c.error_prefix)) << r.error();
    EXPECT_FALSE(fs::exists(w.h.game() / kEnhanced));
    expect_golden(w.h.game(), "start");
    EXPECT_EQ(w.h.settings(), before);
    EXPECT_EQ(w.state()["installedFiles"], json::Doc::array());
  }

  // The manifest's digest, when it matches, lets the pack in.
  PackWorld ok;
  // Computed from this world's own body and set before the apply, as the handler reads the
  // manifest on request.
  ok.manifest = manifest_json({{kEnhanced, platform::sha256_hex(ok.enhanced)}});
  ASSERT_TRUE(ok.apply("shaderpack", "sildurs-enhanced"));
  EXPECT_EQ(digest_of(ok.h.game() / kEnhanced), platform::sha256_hex(ok.enhanced));

  // Nothing listens: the request cannot be sent.
  CommandHarness closed;
  auto ctx = closed.context();
  auto r = commands::apply_visual_pack(ctx, "resourcepack", "faithful-32x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось скачать пак (resourcepacks/ZurOvider-Faithful-x32-1.7.10.zip): "))
      << r.error();
}

// The stored list begins as null, and no option files are copied: the pack must also apply to a
// folder without them.
TEST(Packs, NullModListTakesManifestDefaults) {
  PackWorld w;
  ASSERT_TRUE(w.apply("shaderpack", "sildurs-enhanced"));
  EXPECT_EQ(w.h.settings().enabled_optional_mods, (Mods{{"journeymap", "optifine"}}));
  // The pack's request and the defaults share one manifest request.
  EXPECT_EQ(w.fake.count("/api/launcher/manifest"), 1u);
}

TEST(Packs, ReadingTheState) {
  struct Case { std::string options, shaders, res, shader; };
  // In order: the pack counts at any place in the list; the first resourcePacks line wins over a
  // later one; a space before the colon spoils the key and a shader name in the wrong case is not
  // recognised; blanks and a carriage return around a shader name are trimmed; the first
  // shaderPack line wins, even when it is not the first line of the file.
  for (const Case& c : std::vector<Case>{
           {"resourcePacks:[\"Other.zip\",\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n", "", "faithful-32x", "off"},
           {"resourcePacks:[]\nresourcePacks:[\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n", "shaderPack=OFF\n", "vanilla", "off"},
           {"resourcePacks : [\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n", "shaderPack=sildurs-enhanced-default-v1.20.zip\n",
            "vanilla", "off"},
           {"", "shaderPack=  Sildurs-Enhanced-Default-v1.20.zip \r\n", "vanilla", "sildurs-enhanced"},
           {"", "x=1\nshaderPack=Sildurs-Vibrant-Shaders-v2.02-Lite.zip\nshaderPack=OFF\n", "vanilla",
            "sildurs-vibrant-lite"}}) {
    CommandHarness h;
    write_text(h.game() / "options.txt", c.options);
    write_text(h.game() / "optionsshaders.txt", c.shaders);
    auto s = minecraft::read_visual_packs_state(h.game(), platform::TargetOs::Linux);
    EXPECT_EQ(s.active_resource_pack, c.res) << c.options;
    EXPECT_EQ(s.active_shader_pack, c.shader) << c.shaders;
  }
  CommandHarness h;
  fs::create_directories(h.game() / kFaithful);  // a folder is not an installed pack
  auto ctx = h.context();
  EXPECT_EQ(*json::parse_document(*commands::get_visual_packs_state(ctx)), packs_doc("vanilla", "off", {}));
  // The context was made before the poisoning, yet both commands report it, so a context refers to
  // the harness's live state. Even "off", which needs no download, must stop at the lock.
  h.poison();
  EXPECT_EQ(commands::get_visual_packs_state(ctx).error(), "State lock poisoned");
  EXPECT_EQ(commands::apply_visual_pack(ctx, "shaderpack", "off").error(), "State lock poisoned");
}

// Presets and packs on one folder at the same time: every writer's keys survive, no file is torn.
TEST(Packs, WritersOfOneFolderDoNotInterleave) {
  PackWorld w;
  w.start_folder();
  // At 200000 bytes the file passes the size rule, so the pack threads go straight to editing
  // options.txt, where they compete with the preset threads.
  write_text(w.h.game() / kFaithful, w.faithful);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      auto ctx = w.h.context();
      EXPECT_TRUE(commands::apply_graphics_preset(ctx, "laptop"));
    });
    threads.emplace_back([&] { EXPECT_TRUE(w.apply("resourcepack", "faithful-32x")); });
  }
  // The files may be read only after all 32 threads have ended.
  for (auto& t : threads) t.join();
  auto options = read_text(w.h.game() / "options.txt");
  // One key from the preset, one from the pack, and one that neither sets. A read and write not
  // held together would let one writer put back an old copy and lose another's key.
  EXPECT_NE(options.find("\nrenderDistance:6\n"), std::string::npos);
  EXPECT_NE(options.find("\nresourcePacks:[\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n"), std::string::npos);
  EXPECT_NE(options.find("\nkey_key.journeymap.map:36\n"), std::string::npos);
  EXPECT_EQ(w.h.settings().graphics_preset, "laptop");
}

}  // namespace
