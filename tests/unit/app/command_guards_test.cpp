// Guards every command of the real table shares: a poisoned state lock, a game folder that cannot be used whole.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/command_bodies.hpp"
#include "support/backend_harness.hpp"
#include "support/poison.hpp"

namespace {

using testing_support::call;
using testing_support::TempDir;

// Arguments that pass extraction, for every command that is handed the shared state.
const std::map<std::string, std::string> kStateCommands = {
    {"get_launcher_state", "{}"},
    {"save_settings",
     R"({"settings":{"gameDir":"/g","ramMb":1,"mcAuthUrl":"http://127.0.0.1:9","theme":"t","autoConnect":false}})"},
    {"get_visual_packs_state", "{}"},
    {"apply_graphics_preset", R"({"preset":"max"})"},
    {"apply_visual_pack", R"({"kind":"resourcepack","packId":"off"})"},
    {"open_game_dir", "{}"},
    {"open_latest_log", "{}"},
    {"open_crash_reports_dir", "{}"},
    {"get_crash_tail", "{}"},
    {"repair_client", "{}"},
    {"open_player_cabinet", "{}"},
    {"login_varnholt", "{}"},
    {"logout_varnholt", "{}"},
    {"refresh_mc_session", "{}"},
    {"set_mc_nickname", R"({"nickname":"n"})"},
    {"upload_skin", R"({"pngBase64":"","model":"classic"})"},
    {"delete_skin", "{}"},
    {"import_skin_by_username", R"({"username":"n"})"},
    {"get_cloud_backup_meta", "{}"},
    {"backup_cloud_profile", "{}"},
    {"restore_cloud_profile", "{}"},
    {"get_server_status", "{}"},
    {"list_local_screenshots", "{}"},
    {"read_local_screenshot", R"({"filename":"a.png"})"},
    {"open_screenshots_dir", "{}"},
    {"upload_screenshot", R"({"imageBase64":"","caption":"","publishToGallery":false})"},
    {"delete_gallery_screenshot", R"({"id":"1"})"},
    {"get_gallery", "{}"},
    {"get_optional_mods", "{}"},
    {"is_game_running", "{}"},
    {"stop_game", "{}"},
    {"launch_game", R"({"session":{"nickname":"n","uuid":"u","yggdrasilAccessToken":"t"}})"},
};
// Names skipped by the poisoned-lock test. A command in the real table has to be in this set or in
// kStateCommands, otherwise that test fails, so adding a command means deciding here whether it
// depends on the shared state.
const std::set<std::string> kStatelessCommands = {"show_main_window",      "update_tray_status",
                                                   "open_external_url",     "sync_discord_presence",
                                                   "send_native_notification", "install_update",
                                                   "check_update"};

class CommandGuards : public ::testing::Test {
 protected:
  // Has to run before backend_ is used, since the pointer is null until then. The folder is taken
  // as a std::string, which can carry a NUL, and the state starts with default-constructed tokens.
  void start(std::string game_dir) {
    auto settings = state::default_settings(config_.folders, "127.0.0.1:9");
    settings.game_dir = std::move(game_dir);
    settings.mc_auth_url = "http://127.0.0.1:9";
    backend_ = std::make_unique<app::Backend>(shell_, config_, state::PersistedState{settings, {}});
  }

  TempDir dir_;
  tools::RecordingShell shell_;
  // Initialized from dir_, so it has to be declared after it.
  app::Config config_ = testing_support::test_config(dir_);
  std::unique_ptr<app::Backend> backend_;
};

// Goes through the names of the real command table rather than a list kept here, so a newly added
// command can't be missed. The lock is poisoned once, before the first call, and stays so for the
// whole loop.
TEST_F(CommandGuards, EveryCommandOfTheStateAnswersAPoisonedLockAndDoesNothing) {
  start((dir_ / "game").string());
  testing_support::poison(backend_->app_state());
  for (const auto& name : commands::launcher_commands().names()) {
    SCOPED_TRACE(name);
    if (kStatelessCommands.contains(name)) continue;
    auto args = kStateCommands.find(name);
    // The assertion ends the test before the end iterator could be dereferenced below.
    ASSERT_NE(args, kStateCommands.end()) << "a command of the table that this table does not know";
    // The arguments have to be well formed: a command that failed while reading them would answer
    // with a different text than the lock's.
    auto a = call(*backend_, name, args->second);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "State lock poisoned");
  }
  // An error answer alone doesn't prove that a command stopped early. These checks show that
  // nothing was opened, no game folder was created and no state file was saved.
  EXPECT_TRUE(shell_.calls_of("open").empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "game"));
  EXPECT_FALSE(std::filesystem::exists(platform::state_file_path(config_.folders)));
}

// Cut at the NUL, the folder would be another one: "<tmp>/game" instead of "<tmp>/game\0/elsewhere".
TEST_F(CommandGuards, AGameFolderWithANulIsRefusedByEveryCommandThatWorksInIt) {
  // The length 11 counts the NUL and the ten characters of "/elsewhere". Built from the bare
  // literal, the string would end at the NUL and the path would be plain "<tmp>/game".
  start((dir_ / "game").string() + std::string("\0/elsewhere", 11));
  for (const char* name : {"get_visual_packs_state", "apply_graphics_preset", "apply_visual_pack", "open_game_dir",
                           "open_latest_log", "open_crash_reports_dir", "get_crash_tail", "repair_client",
                           "is_game_running", "stop_game", "launch_game", "list_local_screenshots",
                           "read_local_screenshot", "open_screenshots_dir", "backup_cloud_profile",
                           "restore_cloud_profile"}) {
    SCOPED_TRACE(name);
    // at() throws for a name without an entry, so a misspelt command in the list above can't pass
    // unnoticed.
    auto a = call(*backend_, name, kStateCommands.at(name));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, state::kGameDirHoldsNul);
  }
  EXPECT_TRUE(shell_.calls_of("open").empty());
  // This is the path that a cut at the NUL would give, so its absence shows that no command in the
  // list created the shortened folder.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "game"));
}

}  // namespace
