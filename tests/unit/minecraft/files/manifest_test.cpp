/*
 * Pins down how a manifest is read from JSON, how optional mods are written back, and how
 * addresses and file places are derived from the result. Most tests start from one complete
 * document and change a single part, so a failure points to one rule. Parsing text and reading an
 * already parsed document are separate calls, and the second lets a test remove a key first.
 * Records can be given as objects or as arrays, and the two forms differ in what may be left out.
 */
#include "minecraft/files/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace mc = minecraft;

namespace {

// A complete manifest; `extra` is spliced in as further top-level members, `port` and `mods` replace theirs.
std::string manifest_text(std::string_view extra = "", std::string_view port = "25565",
                          std::string_view mods = R"("optionalMods": [{"id": "a", "name": "A"}],)") {
  // Doubled braces are literal ones to fmt; the three single pairs take port, mods and extra in
  // that order. The last two stand between members, so a non-empty value must end with its own
  // comma. An empty mods text removes the optionalMods key altogether.
  return fmt::format(R"({{
    "minecraftVersion": "1.7.10",
    "forgeVersion": "10.13.4.1614",
    "yggdrasilUrl": "https://auth.example/authserver",
    "filesBaseUrl": "https://files.example/pack///",
    "serverHost": "mc.example",
    "serverPort": {},
    "authlibInjector": {{"path": "authlib-injector.jar", "urlPath": "/authlib/a.jar", "sha256": null,
                        "fallbackUrl": "https://fallback.example/a.jar"}},
    {}
    {}
    "files": [{{"path": "mods/x.jar", "urlPath": "mods/x.jar", "sha256": "ab", "category": "mod"}}]
  }})",
                     port, mods, extra);
}

}  // namespace

TEST(Manifest, ReadsAFullDocument) {
  auto m = mc::parse_manifest(manifest_text());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->minecraft_version, "1.7.10");
  EXPECT_EQ(m->forge_version, "10.13.4.1614");
  EXPECT_EQ(m->server_port, 25565);
  EXPECT_EQ(m->authlib_injector.url_path, "/authlib/a.jar");
  // An explicit null reads as an absent value, not as an empty string.
  EXPECT_FALSE(m->authlib_injector.sha256);
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->files[0].category, "mod");
  EXPECT_FALSE(m->files[0].optional_mod_id);
  ASSERT_EQ(m->optional_mods.size(), 1u);
}

TEST(Manifest, AcceptanceTable) {
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const std::string min_mod = R"("optionalMods": [],)";
  // The port must be written as a plain integer from 0 to 65535, so 2.5e4 is refused although it
  // equals 25000. optionalMods may be absent but not null. The duplicate cases work because extra
  // adds a second copy of a key the base text already has. A mod array may stop after id and name,
  // while nine values are one more than a mod has.
  std::vector<Case> cases = {
      {"optionalMods absent", manifest_text("", "25565", ""), true},
      {"optionalMods null", manifest_text("", "25565", R"("optionalMods": null,)"), false},
      {"port 0", manifest_text("", "0"), true},
      {"port 65535", manifest_text("", "65535"), true},
      {"port with fraction", manifest_text("", "25565.0"), false},
      {"port with exponent", manifest_text("", "2.5e4"), false},
      {"port as string", manifest_text("", "\"25565\""), false},
      {"port negative", manifest_text("", "-1"), false},
      {"port too large", manifest_text("", "65536"), false},
      {"unknown nested key", manifest_text(R"("extra": {"deep": [1, {"x": null}]},)"), true},
      {"duplicate known key", manifest_text(R"("serverHost": "other",)"), false},
      {"duplicate optional key", manifest_text(R"("forgeVersion": null,)"), false},
      {"trailing garbage", manifest_text() + " x", false},
      {"trailing white space", manifest_text() + " \n\t", true},
      {"two values", manifest_text() + manifest_text(), false},
      {"mod defaultEnabled not bool", manifest_text("", "25565", R"("optionalMods": [{"id":"a","name":"A","defaultEnabled":1}],)"), false},
      {"mod version null", manifest_text("", "25565", R"("optionalMods": [{"id":"a","name":"A","version":null}],)"), false},
      {"mod without name", manifest_text("", "25565", R"("optionalMods": [{"id":"a"}],)"), false},
      {"bad conflictsWith element", manifest_text("", "25565", R"("optionalMods": [{"id":"a","name":"A","conflictsWith":[1]}],)"), false},
      {"mod in array form", manifest_text("", "25565", R"("optionalMods": [["a","A"]],)"), true},
      {"mod array too long", manifest_text("", "25565", R"("optionalMods": [["a","A","","","",false,[],[],"x"]],)"), false},
  };
  for (const auto& c : cases) {
    auto m = mc::parse_manifest(c.text);
    EXPECT_EQ(m.has_value(), c.accepted) << c.name << (m ? "" : ": " + m.error());
  }
}

TEST(Manifest, ForgeVersionNeverMatters) {
  auto base = mc::parse_manifest(manifest_text());
  ASSERT_TRUE(base);
  for (std::string_view forge : {R"("forgeVersion": null,)", R"("forgeVersion": "anything",)", ""}) {
    std::string text = manifest_text();
    // The searched text must match the base document exactly, comma included; if it were not
    // found, replace would throw.
    auto at = text.find(R"("forgeVersion": "10.13.4.1614",)");
    text.replace(at, std::string_view(R"("forgeVersion": "10.13.4.1614",)").size(), forge);
    auto m = mc::parse_manifest(text);
    ASSERT_TRUE(m) << forge << ": " << m.error();
    // With this one field made equal, comparing whole records checks all the others.
    m->forge_version = base->forge_version;
    EXPECT_EQ(*m, *base);
  }
}

TEST(Manifest, RequiredKeysAreRequired) {
  for (std::string_view key : {"minecraftVersion", "yggdrasilUrl", "filesBaseUrl", "serverHost", "serverPort",
                               "authlibInjector", "files"}) {
    // Works on the parsed document so that a key can be erased without editing text.
    auto doc = json::parse_document(manifest_text());
    ASSERT_TRUE(doc);
    doc->erase(std::string(key));
    auto m = mc::read_manifest(*doc);
    ASSERT_FALSE(m) << key;
    // The error gives the JSON spelling of the key, not the name of the C++ field.
    EXPECT_EQ(m.error(), fmt::format("missing field `{}`", key));
  }
}

TEST(Manifest, ArrayForms) {
  // The manifest itself, its agent with explicit nulls and a four-value file.
  auto m = mc::parse_manifest(R"(["1.7.10", null, "y", "f", "h", 1,
      ["agent.jar", null, null, "https://fb.example/a.jar"], [],
      [["mods/a.jar", "mods/a.jar", "00", "mod"], ["mods/b.jar", "b", "11", "optional_mod", "b"]]])");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->files.size(), 2u);
  EXPECT_FALSE(m->files[0].optional_mod_id);
  EXPECT_EQ(m->files[1].optional_mod_id, "b");
  EXPECT_FALSE(m->authlib_injector.url_path);

  // The agent's optional texts may not be left off, nor the manifest's optionalMods.
  EXPECT_FALSE(mc::parse_manifest(R"(["1.7.10", null, "y", "f", "h", 1, ["agent.jar", null, null], [], []])"));
  // Eight values instead of nine: the empty list lands in the place of optionalMods and files is
  // missing. In object form the same key may simply be absent.
  EXPECT_FALSE(mc::parse_manifest(R"(["1.7.10", null, "y", "f", "h", 1, ["a", null, null, "u"], []])"));
  // A file needs its first four values.
  EXPECT_FALSE(mc::parse_manifest(R"(["1.7.10", null, "y", "f", "h", 1, ["a", null, null, "u"], [], [["p","u","s"]]])"));
}

TEST(Manifest, OptionalModIsWrittenWithAllEightKeys) {
  auto m = mc::parse_manifest(manifest_text());
  ASSERT_TRUE(m);
  // The source mod gives only id and name, so the other six keys must appear with empty or false
  // values. Comparing the text also fixes the order of the keys.
  EXPECT_EQ(json::dump_compact(mc::optional_mods_doc(m->optional_mods)),
            R"([{"id":"a","name":"A","version":"","category":"","description":"","defaultEnabled":false,)"
            R"("conflictsWith":[],"files":[]}])");

  // No field holds its default here, so one that was dropped in writing or reading would show up.
  mc::OptionalModEntry full{"of", "OptiFine", "E7", "graphics", "d", true, {"x"}, {"mods/of.jar"}};
  EXPECT_EQ(json::dump_compact(mc::optional_mod_doc(full)),
            R"({"id":"of","name":"OptiFine","version":"E7","category":"graphics","description":"d",)"
            R"("defaultEnabled":true,"conflictsWith":["x"],"files":["mods/of.jar"]})");
  // What is written reads back as the same record.
  auto back = mc::read_optional_mod(mc::optional_mod_doc(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST(Manifest, Addresses) {
  auto m = mc::parse_manifest(manifest_text());
  ASSERT_TRUE(m);
  EXPECT_EQ(mc::manifest_url("http://127.0.0.1:8080///"), "http://127.0.0.1:8080/api/launcher/manifest");
  mc::ManifestFile f{"mods/x.jar", "/mods/x.jar", "", "mod", {}};
  // The base ends in three slashes and the path starts with one; both sides are trimmed and joined
  // by a single slash.
  EXPECT_EQ(mc::file_url(*m, f), "https://files.example/pack/mods/x.jar");
  f.url_path = "///mods/x.jar";
  EXPECT_EQ(mc::file_url(*m, f), "https://files.example/pack/mods/x.jar");
  // The agent keeps the leading "/" of its urlPath.
  EXPECT_EQ(mc::authlib_url(*m), "https://files.example/pack//authlib/a.jar");
  m->authlib_injector.url_path.reset();
  // Without a urlPath the fallback address is used as it stands, not joined to the files base.
  EXPECT_EQ(mc::authlib_url(*m), "https://fallback.example/a.jar");
}

TEST(Manifest, UnusablePathsAreNeverJoined) {
  struct Case {
    std::string path;
    bool usable;
  };
  // Absolute paths, empty ones and those with a ".." step are refused. "mods/.." is refused too,
  // although it would not climb above the game folder.
  for (const auto& c : std::vector<Case>{{"mods/a.jar", true},
                                         {"config/deep/x.cfg", true},
                                         {"/etc/passwd", false},
                                         {"../outside.txt", false},
                                         {"mods/../../escape.jar", false},
                                         {"mods/..", false},
                                         {"", false}}) {
    mc::ManifestFile f{c.path, "u", "s", "mod", {}};
    EXPECT_EQ(mc::has_usable_path(f), c.usable) << c.path;
    auto place = mc::file_place("/game", f);
    // The place must be empty exactly when the path is unusable, so a caller cannot get a joined
    // path for a refused file.
    EXPECT_EQ(place.has_value(), c.usable) << c.path;
    if (place) {
      EXPECT_EQ(place->native(), "/game/" + c.path);
    }
  }
}

TEST(Manifest, Categories) {
  auto file = [](std::string path, std::string category) { return mc::ManifestFile{path, "", "", category, {}}; };
  EXPECT_EQ(mc::file_name(file("mods/sub/a.jar", "mod")), "a.jar");
  EXPECT_EQ(mc::file_name(file("a.jar", "mod")), "a.jar");
  EXPECT_TRUE(mc::is_mod_file(file("mods/a.jar", "optional_mod")));
  // Categories are compared with case, so "Mod" is not a mod.
  EXPECT_FALSE(mc::is_mod_file(file("mods/a.jar", "Mod")));
  // Either the category or the shaderpacks/ folder is enough; this file lies elsewhere and counts
  // by category alone.
  EXPECT_TRUE(mc::is_kept_shader(file("x/s.zip", "shaderpack")));
  EXPECT_TRUE(mc::is_kept_shader(file("shaderpacks/s.zip", "config")));
  // A mod category under shaderpacks/ is named by the manifest but not kept as a shader pack.
  EXPECT_FALSE(mc::is_kept_shader(file("shaderpacks/s.zip", "mod")));
  EXPECT_TRUE(mc::names_shader(file("shaderpacks/s.zip", "mod")));
  EXPECT_FALSE(mc::names_shader(file("resourcepacks/r.zip", "resourcepack")));
}
