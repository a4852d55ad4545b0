/*
 * Checks how the launcher's stored state is read at start: first the host rewriting as a function
 * of plain strings, then load_startup_state against real files in a temporary folder. The Startup
 * tests bring the state file into some condition, load it, and look at the returned state, the
 * bytes left on disk or the text sent to the error stream. The paths on both sides derive from
 * config_.folders, so a test and the loader look at the same place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "app/startup.hpp"
#include "state/store.hpp"
#include "support/backend_harness.hpp"

namespace {

using testing_support::TempDir;

TEST(HostMigration, ReplacesOnlyAnExactHost) {
  const std::string former = "mc.varnholt.example", current = "brightmoor.varnholt.example";
  // The host is compared as a whole and without regard to case, so in the second row the user,
  // port, path, fragment and even the former name inside the query survive. A longer name that
  // only begins or ends with the former host is left alone, as is a string without a scheme.
  // nullopt means there is nothing to rewrite.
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
  // Members are initialised in the order they are declared, so dir_ must stay above config_, and
  // config_ above file_, which is computed from its folders.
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
  // Not even the folder may appear: a start with nothing to store leaves the disk as it was.
  EXPECT_FALSE(std::filesystem::exists(platform::launcher_config_dir(config_.folders)));
}

TEST_F(Startup, BrokenFileGivesDefaultsAndIsLeftAlone) {
  // This is well-formed JSON, but settings holds gameDir alone, so the case covers a file that
  // parses and still lacks fields.
  const std::string broken = "{\"settings\": {\"gameDir\": \"/g\"}, \"tokens\": {}}";
  testing_support::write_text(file_, broken);
  std::ostringstream err;
  auto s = app::load_startup_state(config_, err);
  EXPECT_EQ(s.settings.ram_mb, 4096u);
  EXPECT_EQ(testing_support::read_text(file_), broken);
}

TEST_F(Startup, ARejectedFileIsKeptAsideBeforeAnySaveCanReplaceIt) {
  // ramMb is 6144, so reading 4096 later can only mean the defaults. Both tokens contain "secret",
  // so one search of the error text covers the two of them.
  const std::string settings = R"({"gameDir":"/g","ramMb":6144,"mcAuthUrl":"u","theme":"t","autoConnect":false})";
  const std::string tokens = R"({"accessToken":"secret-token","refreshToken":"secret-refresh"})";
  const std::pair<const char*, std::string> cases[] = {
      {"a repeated key", R"({"settings":)" + settings + R"(,"tokens":)" + tokens + R"(,"tokens":{}})"},
      {"a byte order mark", "\xEF\xBB\xBF{\"settings\":" + settings + ",\"tokens\":" + tokens + "}"},
      {"a hand edit", "{\"settings\":" + settings + ",\"tokens\":" + tokens + ",}"},
  };
  const auto kept = state::rejected_state_file_path(config_.folders);
  ::mode_t old_mask = ::umask(022);
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    testing_support::write_text(file_, text);
    std::ostringstream err;
    auto s = app::load_startup_state(config_, err);
    EXPECT_EQ(s.settings.ram_mb, 4096u);
    EXPECT_EQ(s.tokens, state::StoredTokens{});
    // Loading only copies the file; the original stays in place until something is saved.
    EXPECT_EQ(testing_support::read_text(file_), text);
    // The newest rejected file is the one kept; only its owner may read it.
    EXPECT_EQ(testing_support::read_text(kept), text);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // Under the umask 022 set above, an ordinary create would give 0644, so 0600 shows that the
    // mode is chosen for the copy and not inherited.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Said once, naming the copy and quoting nothing of the file.
    const std::string said = err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(kept.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("secret"), std::string::npos) << said;

    // This writes the defaults with empty tokens over the original. From here on the kept copy is
    // the only place where the player's own text survives.
    ASSERT_TRUE(state::save_state(config_.folders, s));
    EXPECT_NE(testing_support::read_text(file_), text);
    EXPECT_EQ(testing_support::read_text(kept), text);
  }
  ::umask(old_mask);

  // A missing file is no rejection: nothing is said and the kept copy stays as it was.
  std::filesystem::remove(file_);
  std::ostringstream err;
  app::load_startup_state(config_, err);
  EXPECT_EQ(err.str(), "");
  // cases[2] was the last text rejected, so the copy must still hold the hand edit.
  EXPECT_EQ(testing_support::read_text(kept), cases[2].second);
}

TEST_F(Startup, TemporariesOfKilledSavesAreRemoved) {
  const auto dir = platform::launcher_config_dir(config_.folders);
  testing_support::write_text(dir / "state.json.tmp-00000000deadbeef", R"({"tokens":{"accessToken":"left"}})");
  std::ostringstream err;
  app::load_startup_state(config_, err);
  // The temporary was the folder's only entry, so an empty folder proves both that it was removed
  // and that no state file was written.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  EXPECT_EQ(err.str(), "");
}

TEST_F(Startup, FormerHostIsMigratedAndSavedOnce) {
  state::PersistedState p{state::default_settings(config_.folders, "x"), {}};
  p.settings.mc_auth_url = "https://mc.varnholt.example:444/api/";
  p.tokens.access_token = "kept";
  ASSERT_TRUE(state::save_state(config_.folders, p));

  auto s = app::load_startup_state(config_);
  EXPECT_EQ(s.settings.mc_auth_url, "https://brightmoor.varnholt.example:444/api/");
  EXPECT_EQ(s.tokens.access_token, "kept");
  // Reading the file separately shows that the new host reached the disk and not just the returned
  // state.
  auto on_disk = state::load_state_file(config_.folders);
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, s);

  const std::string text = testing_support::read_text(file_);
  // Taken after the first load has rewritten the file. The second load finds the current host and
  // has nothing to migrate. Equal bytes alone would not reveal a rewrite with the same content,
  // but the time would.
  auto before = std::filesystem::last_write_time(file_);
  EXPECT_EQ(app::load_startup_state(config_), s);
  EXPECT_EQ(testing_support::read_text(file_), text);
  EXPECT_EQ(std::filesystem::last_write_time(file_), before);
}

}  // namespace
