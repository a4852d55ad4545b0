#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "state/store.hpp"
#include "support/backend_harness.hpp"

namespace {

using testing_support::TempDir;

TEST(HostMigration, ReplacesOnlyAnExactHost) {
  const std::string former = "mc.varnholt.example", current = "brightmoor.varnholt.example";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://mc.varnholt.example", "https://brightmoor.varnholt.example"},
      {"http://user@MC.Varnholt.Example:8443/base/?q=mc.varnholt.example#f",
       "http://user@brightmoor.varnholt.example:8443/base/?q=mc.varnholt.example#f"},
      {"https://brightmoor.varnholt.example", std::nullopt},
      {"https://mc.varnholt.example.evil.example/", std::nullopt},
      {"https://xmc.varnholt.example/", std::nullopt},
      {"https://other.example/mc.varnholt.example", std::nullopt},
      {"mc.varnholt.example", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(app::migrate_game_server_host(in, former, current), want) << in;
  // A current host that contains the former one does not grow at each start.
  auto once = app::migrate_game_server_host("https://varnholt.example/x", "varnholt.example", "mc.varnholt.example");
  ASSERT_TRUE(once);
  EXPECT_FALSE(app::migrate_game_server_host(*once, "varnholt.example", "mc.varnholt.example"));
}

class Startup : public ::testing::Test {
 protected:
  TempDir dir_;
  app::Config config_ = [this] {
    auto c = testing_support::test_config(dir_);
    c.endpoints.former_game_server_host = "mc.varnholt.example";
    c.endpoints.game_server_host = "brightmoor.varnholt.example";
    return c;
  }();
  std::filesystem::path file_ = platform::state_file_path(config_.folders);
};

TEST_F(Startup, NoFileGivesDefaultsAndWritesNothing) {
  auto s = app::load_startup_state(config_);
  EXPECT_EQ(s.settings.mc_auth_url, "https://brightmoor.varnholt.example");
  EXPECT_EQ(s.settings.game_dir, (dir_ / "data" / "VarnholtMinecraft").string());
  EXPECT_EQ(s.tokens, state::StoredTokens{});
  EXPECT_FALSE(std::filesystem::exists(platform::launcher_config_dir(config_.folders)));
}

TEST_F(Startup, BrokenFileGivesDefaultsAndIsLeftAlone) {
  const std::string broken = "{\"settings\": {\"gameDir\": \"/g\"}, \"tokens\": {}}";
  testing_support::write_text(file_, broken);
  auto s = app::load_startup_state(config_);
  EXPECT_EQ(s.settings.ram_mb, 4096u);
  EXPECT_EQ(testing_support::read_text(file_), broken);
}

TEST_F(Startup, FormerHostIsMigratedAndSavedOnce) {
  state::PersistedState p{state::default_settings(config_.folders, "x"), {}};
  p.settings.mc_auth_url = "https://mc.varnholt.example:444/api/";
  p.tokens.access_token = "kept";
  ASSERT_TRUE(state::save_state(config_.folders, p));

  auto s = app::load_startup_state(config_);
  EXPECT_EQ(s.settings.mc_auth_url, "https://brightmoor.varnholt.example:444/api/");
  EXPECT_EQ(s.tokens.access_token, "kept");
  auto on_disk = state::load_state_file(config_.folders);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, s);

  const std::string text = testing_support::read_text(file_);
  auto before = std::filesystem::last_write_time(file_);
  EXPECT_EQ(app::load_startup_state(config_), s);
  EXPECT_EQ(testing_support::read_text(file_), text);
  EXPECT_EQ(std::filesystem::last_write_time(file_), before);
}

}  // namespace
