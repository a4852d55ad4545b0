/*
 * Checks the commands that report the launcher state, sign out and save settings, by calling them
 * on a back end whose starting settings and tokens are handed in. Results are looked at from two
 * sides: the answer of a command, and the state file loaded again from the temporary folder. That
 * way a change made in memory alone is told apart from one that was saved.
 */
#include <gtest/gtest.h>

#include "support/backend_harness.hpp"

namespace {

using testing_support::call;
using testing_support::TempDir;

// A failed answer is recorded as a test failure but doesn't stop the test. Text that doesn't parse
// becomes a null document.
json::Doc value_of(const app::Answer& a) {
  EXPECT_TRUE(a.ok) << a.text;
  return json::parse_document(a.text).value_or(nullptr);
}

// The third row sets the other two token fields but no access token, and still expects false. A
// new folder and back end per row keep one row's state out of the next.
TEST(LauncherCommands, HasTokensFollowsTheAccessTokenAlone) {
  const std::pair<state::StoredTokens, bool> cases[] = {
      {{"", std::nullopt, std::nullopt}, true},
      {{"a", "r", 5}, true},
      {{std::nullopt, "r", 5}, false},
      {{}, false},
  };
  for (const auto& [tokens, want] : cases) {
    TempDir dir;
    tools::RecordingShell shell;
    auto config = testing_support::test_config(dir);
    app::Backend backend(shell, config, {state::default_settings(config.folders, "h"), tokens});
    EXPECT_EQ(value_of(call(backend, "get_launcher_state"))["hasTokens"], want);
  }
}

TEST(LauncherCommands, LogoutClearsTheTokensInMemoryAndOnDisk) {
  TempDir dir;
  tools::RecordingShell shell;
  auto config = testing_support::test_config(dir);
  app::Backend backend(shell, config, {state::default_settings(config.folders, "h"), {"a", "r", 99}});
  auto a = call(backend, "logout_varnholt");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(value_of(call(backend, "get_launcher_state"))["hasTokens"], false);
  // Reads the file again, since the answer above reflects memory alone.
  auto on_disk = state::load_state_file(config.folders);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->tokens, state::StoredTokens{});
}

TEST(LauncherCommands, LogoutReportsAFailedSaveButStaysSignedOut) {
  TempDir dir;
  tools::RecordingShell shell;
  auto config = testing_support::test_config(dir);
  // A plain file now sits where the state folder belongs, so creating that folder fails and the
  // save with it.
  testing_support::write_text(dir / "config" / "varnholt-minecraft", "blocker");
  app::Backend backend(shell, config, {state::default_settings(config.folders, "h"), {"a", "r", 99}});
  auto a = call(backend, "logout_varnholt");
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Failed to create config dir: ")) << a.text;
  // The tokens in memory stay cleared although the save failed; the error doesn't bring them back.
  EXPECT_EQ(value_of(call(backend, "get_launcher_state"))["hasTokens"], false);
}

TEST(LauncherCommands, SaveSettingsStoresTheRecordAsGiven) {
  TempDir dir;
  tools::RecordingShell shell;
  auto config = testing_support::test_config(dir);
  app::Backend backend(shell, config, {state::default_settings(config.folders, "h"), {"a", std::nullopt, std::nullopt}});
  // The record comes as an array, so values are matched by position: the second, 100000, is ramMb,
  // the ninth is graphicsPreset and the eleventh is the list of optional mods. The large number
  // and the unknown preset name come back unchanged, so saving doesn't clamp or reject them.
  auto a = call(backend, "save_settings",
                R"({"settings":["/g",100000,"u","weird",true,false,false,false,"no-such-preset",null,["x"]]})");
  auto v = value_of(a);
  EXPECT_EQ(v["ramMb"], 100000);
  EXPECT_EQ(v["graphicsPreset"], "no-such-preset");
  auto on_disk = state::load_state_file(config.folders);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->settings.enabled_optional_mods, std::vector<std::string>{"x"});
  EXPECT_EQ(on_disk->tokens.access_token, "a");  // tokens untouched
}

}  // namespace
