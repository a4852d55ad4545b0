/*
 * Checks how the launcher's saved state is parsed, written and locked. The parsing tests build
 * JSON texts with with_settings and settings_with and pass them to the parser: one table must be
 * accepted with given values, the other refused. The saving tests write through save_state into a
 * TempDir of their own, then look at the bytes, permission bits and links on disk. The last two
 * tests take the AppState lock, once across an exception and once normally, to fix when it becomes
 * poisoned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include "state/store.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

// Holds all eleven keys. The three optional booleans are false and the preset is "max", the
// opposite of what the defaults case below expects, so a parser that ignored them could be told
// apart.
constexpr const char* kFullSettings =
    R"({"gameDir":"/g","ramMb":4096,"mcAuthUrl":"https://h","theme":"dark","autoConnect":true,)"
    R"("closeOnLaunch":false,"discordRpc":false,"notifyPlayerJoin":false,"graphicsPreset":"max",)"
    R"("javaOverride":"/j","enabledOptionalMods":["a","b"]})";

std::string with_settings(const std::string& settings, const std::string& tokens = "{}") {
  // Both texts are pasted in unparsed, so a case can pass an array, a duplicate key or an
  // out-of-range number that a JSON builder would not let through. The doubled braces are fmt's
  // escape for a single one.
  return fmt::format(R"({{"settings":{},"tokens":{}}})", settings, tokens);
}

// A settings object with every key, with one key's text replaced (or removed when `value` is empty).
std::string settings_with(const std::string& key, const std::string& value) {
  // Dereferenced without a check because the literal is known to parse; `value` has to be valid
  // JSON for the same reason.
  auto doc = *json::parse_document(kFullSettings);
  json::Doc out = json::Doc::object();
  for (const auto& [k, v] : doc.items()) {
    // Only keys already in kFullSettings are visited, so an unknown `key` changes nothing. An
    // empty `value` drops the key, while "null" keeps it with a null value; the missing-key and
    // null cases below rely on that difference.
    if (k != key) out[k] = v;
    else if (!value.empty()) out[k] = *json::parse_document(value);
  }
  return json::dump_compact(out);
}

TEST(StateFile, AcceptsWhatTheRulesAllow) {
  struct Case {
    std::string name, text;
    std::function<void(const state::PersistedState&)> check;
  };
  // Optional keys may be left out, unknown ones are skipped, and an array is read by position. The
  // array of ten ends with a null javaOverride and has no eleventh element, which leaves the mod
  // list unset. That is a different state from "[]", which gives a list with no entries.
  const std::vector<Case> cases = {
      {"full", with_settings(kFullSettings, R"({"accessToken":"a","refreshToken":"r","accessExpiresAt":-5})"),
       [](const auto& p) {
         EXPECT_EQ(p.settings.game_dir, "/g");
         EXPECT_TRUE(p.settings.auto_connect);
         EXPECT_EQ(p.settings.enabled_optional_mods, (std::vector<std::string>{"a", "b"}));
         EXPECT_EQ(p.tokens.access_expires_at, -5);
       }},
      {"defaults of the optional keys",
       with_settings(R"({"gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false})"),
       [](const auto& p) {
         // These three default to true when the key is absent, so a settings text without them
         // must not read as false.
         EXPECT_TRUE(p.settings.close_on_launch);
         EXPECT_TRUE(p.settings.discord_rpc);
         EXPECT_TRUE(p.settings.notify_player_join);
         EXPECT_EQ(p.settings.graphics_preset, "balanced");
         EXPECT_FALSE(p.settings.java_override);
         EXPECT_FALSE(p.settings.enabled_optional_mods);
       }},
      {"unknown keys skipped at every level",
       R"({"x":[1,{"y":2}],"settings":{"gameDir":"/g","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false,"zz":{"a":[]}},)"
           R"("tokens":{"other":true}})",
       [](const auto& p) { EXPECT_EQ(p.settings.game_dir, "/g"); }},
      {"empty tokens object", with_settings(kFullSettings, "{}"),
       [](const auto& p) { EXPECT_EQ(p.tokens, state::StoredTokens{}); }},
      {"empty list is kept apart from null", with_settings(settings_with("enabledOptionalMods", "[]")),
       [](const auto& p) { EXPECT_EQ(p.settings.enabled_optional_mods, std::vector<std::string>{}); }},
      {"array of ten settings",
       with_settings(R"(["/g",1,"u","t",false,true,true,true,"balanced",null])", "[null,null,null]"),
       [](const auto& p) { EXPECT_FALSE(p.settings.enabled_optional_mods); }},
      {"array form of the whole state", "[" + std::string(kFullSettings) + R"(,["a",null,7]])",
       [](const auto& p) { EXPECT_EQ(p.tokens.access_token, "a"); }},
      {"white space around", "\n\t " + with_settings(kFullSettings) + " \r\n", [](const auto&) {}},
      {"large ram", with_settings(settings_with("ramMb", "4294967295")),
       [](const auto& p) { EXPECT_EQ(p.settings.ram_mb, 4294967295u); }},
  };
  for (const auto& c : cases) {
    auto p = state::parse_persisted(c.text);
    // Has to stop the test, since the next line dereferences the result; the name tells which case
    // it was.
    ASSERT_TRUE(p) << c.name << ": " << p.error();
    c.check(*p);
  }
}

TEST(StateFile, RefusesWhatTheRulesForbid) {
  // Most cases spoil one thing in a text that would otherwise be accepted, so a refusal points at
  // one rule. The limits sit right beside accepted values: ramMb 4294967295 is read above and
  // 4294967296 is refused, ten settings in an array pass and nine do not. The expiry
  // 9223372036854775808 is one more than the largest signed 64-bit number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"byte-order mark", "\xEF\xBB\xBF" + with_settings(kFullSettings)},
      {"trailing text", with_settings(kFullSettings) + "x"},
      {"duplicate key in settings", with_settings(R"({"gameDir":"/a","gameDir":"/b","ramMb":1,"mcAuthUrl":"u","theme":"t","autoConnect":false})")},
      {"duplicate key in tokens", with_settings(kFullSettings, R"({"accessToken":"a","accessToken":"b"})")},
      {"duplicate outer key", R"({"settings":)" + std::string(kFullSettings) + R"(,"tokens":{},"tokens":{}})"},
      {"missing gameDir", with_settings(settings_with("gameDir", ""))},
      {"missing ramMb", with_settings(settings_with("ramMb", ""))},
      {"missing mcAuthUrl", with_settings(settings_with("mcAuthUrl", ""))},
      {"missing theme", with_settings(settings_with("theme", ""))},
      {"missing autoConnect", with_settings(settings_with("autoConnect", ""))},
      {"missing tokens", R"({"settings":)" + std::string(kFullSettings) + "}"},
      {"null graphicsPreset", with_settings(settings_with("graphicsPreset", "null"))},
      {"null closeOnLaunch", with_settings(settings_with("closeOnLaunch", "null"))},
      {"fractional ramMb", with_settings(settings_with("ramMb", "4096.5"))},
      {"negative ramMb", with_settings(settings_with("ramMb", "-1"))},
      {"ramMb beyond u32", with_settings(settings_with("ramMb", "4294967296"))},
      {"string autoConnect", with_settings(settings_with("autoConnect", "\"true\""))},
      {"number in mod list", with_settings(settings_with("enabledOptionalMods", "[\"a\",1]"))},
      {"expiry beyond i64", with_settings(kFullSettings, R"({"accessExpiresAt":9223372036854775808})")},
      {"array of nine", with_settings(R"(["/g",1,"u","t",false,true,true,true,"b"])")},
      {"array of twelve", with_settings(R"(["/g",1,"u","t",false,true,true,true,"b",null,null,1])")},
      {"tokens array of two", with_settings(kFullSettings, "[null,null]")},
      {"not an object", "[1]"},
      {"not JSON", "settings=1"},
  };
  // EXPECT rather than ASSERT, so one wrongly accepted text does not hide the cases after it.
  for (const auto& [name, text] : cases) EXPECT_FALSE(state::parse_persisted(text)) << name;
}

TEST(StateFile, MissingRequiredKeysNameTheFirstInOrder) {
  // gameDir, mcAuthUrl and autoConnect are all absent, and the keys present are not in the usual
  // order. The error must still name gameDir, so it follows the order of the fields and not that
  // of the text.
  auto p = state::read_settings(*json::parse_document(R"({"theme":"t","ramMb":1})"));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "missing field `gameDir`");
  p = state::read_settings(*json::parse_document(R"(["/g",1,"u","t",false,true,true,true,"b"])"));
  // The message counts all 11 fields although an array of ten is accepted, because only the last
  // one may be left off.
  EXPECT_EQ(p.error(), "invalid length 9, expected struct LauncherSettings with 11 elements");
}

TEST(StateFile, SavedFileHasTheLayoutAndReadsBack) {
  TempDir dir;
  // The first folder is where the state file's directory goes, the second is the base of the
  // default gameDir, as the expected text below shows.
  platform::Folders folders{dir / "cfg", dir / "data"};
  state::PersistedState p{state::default_settings(folders, "host.example"), {}};
  // Set to an empty list so that the file must show [] for it, beside the null of the unset
  // javaOverride.
  p.settings.enabled_optional_mods = std::vector<std::string>{};
  p.tokens.access_expires_at = -1;
  ASSERT_TRUE(state::save_state(folders, p));

  const auto file = platform::state_file_path(folders);
  const std::string text = testing_support::read_text(file);
  // Compares the whole text, which fixes key order, two-space indentation, nulls written out for
  // unset values and no newline after the last brace. Any change to the writer shows up here.
  EXPECT_EQ(text, fmt::format(R"({{
  "settings": {{
    "gameDir": "{}",
    "ramMb": 4096,
    "mcAuthUrl": "https://host.example",
    "theme": "system",
    "autoConnect": false,
    "closeOnLaunch": true,
    "discordRpc": true,
    "notifyPlayerJoin": true,
    "graphicsPreset": "balanced",
    "javaOverride": null,
    "enabledOptionalMods": []
  }},
  "tokens": {{
    "accessToken": null,
    "refreshToken": null,
    "accessExpiresAt": -1
  }}
}})",
                               (dir / "data" / "VarnholtMinecraft").string()));
  auto back = state::load_state_file(folders);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);

  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries. The file holds the access and
  // refresh tokens, so only its owner may read it, and the folder above it is closed to others in
  // the same way.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(platform::launcher_config_dir(folders).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the file itself is left behind by the atomic write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(platform::launcher_config_dir(folders)),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(StateFile, ASaveReplacesTheFileAndNeverWritesIntoTheOldOne) {
  TempDir dir;
  platform::Folders folders{dir / "cfg", dir / "data"};
  state::PersistedState p{state::default_settings(folders, "host.example"), {}};
  p.tokens.access_token = "signed-in";
  ASSERT_TRUE(state::save_state(folders, p));
  const auto file = platform::state_file_path(folders);
  const std::string signed_in = testing_support::read_text(file);

  // A second name for the old file, and a reader that opened it: both keep the old bytes, whole.
  std::filesystem::create_hard_link(file, dir / "old-name");
  // Opened before the second save but read only after it, so it shows what a reader caught in the
  // middle would get.
  std::ifstream reader(file, std::ios::binary);
  ASSERT_TRUE(reader);
  // Clearing the tokens makes the new text differ from the old one, so the comparisons below can
  // tell which file they see.
  p.tokens = {};
  ASSERT_TRUE(state::save_state(folders, p));
  EXPECT_EQ(testing_support::read_text(dir / "old-name"), signed_in);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), signed_in);
  EXPECT_EQ(testing_support::read_text(file).find("signed-in"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // "old-name" still points at the first file. Had the save written into that file, the count
  // would be 2; a count of 1 means the name now leads to a new one.
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StateFile, SaveReportsAFolderThatCannotBeCreated) {
  TempDir dir;
  // A plain file already has the folder's name, so creating the folder fails whatever rights the
  // test runs with.
  testing_support::write_text(dir / "cfg" / "varnholt-minecraft", "a file where the folder should be");
  platform::Folders folders{dir / "cfg", dir / "data"};
  auto r = state::save_state(folders, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to create config dir: ")) << r.error();
}

TEST(AppStateLock, AHolderThatUnwindsPoisonsItForGood) {
  state::AppState app({}, {});
  try {
    auto g = app.lock();
    ASSERT_TRUE(g);
    (*g)->settings.ram_mb = 1;
    // The guard is destroyed while this exception unwinds, before the handler is entered, and that
    // is what poisons the lock.
    throw std::runtime_error("fault inside the locked section");
  } catch (const std::runtime_error&) {
  }
  // Asked twice because a refused attempt must neither clear the poison nor leave the lock held.
  for (int i = 0; i < 2; ++i) {
    auto g = app.lock();
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error(), "State lock poisoned");
  }
}

TEST(AppStateLock, NormalUseDoesNotPoison) {
  state::AppState app({}, {});
  { auto g = app.lock(); }
  // Inside a handler the exception is already caught, so a guard that comes and goes there is not
  // unwinding. Treating any active exception as a failed holder would poison the lock wrongly.
  try {
    throw std::runtime_error("outside the lock");
  } catch (...) {
    auto g = app.lock();  // taken while an exception is being handled, released normally
    EXPECT_TRUE(g);
  }
  EXPECT_TRUE(app.lock());
}

}  // namespace
