/*
 * Runs the backup, metadata and restore commands from start to finish against fakes of the account
 * and cloud services. Cloud prepares the session, the settings and a game folder; a test then adds
 * files, calls commands with its context, and examines the JSON or error text returned. It also
 * looks at the requests that the launcher fake logged and at the files left on disk. The fakes are
 * shared through one Cloud object, so requests in the log are numbered across all commands of a
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "fakes/cloud_fake.hpp"
#include "platform/digest.hpp"
#include "support/command_harness.hpp"

namespace fs = std::filesystem;
using testing_support::FakeRequest;
using testing_support::json_reply;
using testing_support::read_text;
using testing_support::status_reply;
using testing_support::write_text;

namespace {

// A signed-in player with a game folder, against the account fakes.
struct Cloud {
  // The order of these members matters: the cloud fake is built on the auth fake, and the context
  // comes from the harness.
  testing_support::CommandHarness h;
  testing_support::AuthFake auth;
  testing_support::CloudFake cloud{auth};
  app::Context ctx = h.context();

  // `known`: whether the service still takes the stored access token.
  explicit Cloud(std::optional<std::string> access = "access-0", std::optional<std::string> refresh = "refresh-0",
                 bool known = true) {
    h.config.endpoints.auth_api_url = auth.api_url();
    // With known set to false the token is still stored in the app but the service rejects it,
    // which is how the tests get an expired session.
    if (access && known) auth.accept_access_token(*access);
    if (refresh) auth.accept_refresh_token(*refresh);
    // The lock is held until the constructor ends, so a command called later can take it. The
    // address set below ends in extra slashes, and the request targets checked in the tests must
    // not show them.
    auto g = h.app_state->lock();
    (*g)->settings.mc_auth_url = auth.launcher_url() + "//";
    (*g)->tokens = {access, refresh, std::nullopt};
  }
  void put(const std::string& rel, const std::string& bytes) { write_text(h.game() / rel, bytes); }
  std::size_t requests() { return auth.launcher().count("/api/launcher/cloud-backup"); }
  // A failed command is recorded and gives a null value, so the caller's comparisons fail without
  // reading a result that isn't there.
  json::Value ok(const commands::Result& r) {
    EXPECT_TRUE(r) << r.error();
    return r ? json::Value::parse(*r) : json::Value();
  }
};

// Every file below `root` with its bytes.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator doesn't enter linked folders by default, so a file written through such a link is
  // listed under the real folder and not a second time under the link.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) out[it->path().lexically_relative(root).string()] = read_text(it->path());
  }
  return out;
}

TEST(CloudCommands, BackUpThenRestoreIntoAnEmptyFolderGivesTheSameBytes) {
  Cloud c;
  c.put("options.txt", "fov:0.25\nlang:ru_RU\n");
  // 15 bytes: twelve of text, then a NUL and two bytes that are not valid UTF-8. The explicit
  // length keeps the NUL from ending the string.
  c.put("optionsof.txt", std::string("ofFogType:3\n\0\xfe\xff", 15));
  c.put("journeymap/data/mp/Brightmoor~1/waypoints/home_0,64,0.json", R"({"name":"дом","x":0})");
  c.put("journeymap/data/mp/Brightmoor~1/waypoints/mine.json", std::string(70'000, 'm'));
  c.put("journeymap/data/mp/Brightmoor~1/config/journeymap.core.config", "not json");
  c.put("journeymap/data/mp/Other/DIM-1/waypoints/nether.JSON", "{}");
  c.put("screenshots/a.png", "png");
  auto original = contents(c.h.game());

  auto up = c.ok(commands::backup_cloud_profile(c.ctx));
  EXPECT_EQ(up["exists"], true);
  // The option files are uploaded but not counted as waypoints, and the name ending in .JSON
  // counts like the others.
  EXPECT_EQ(up["waypointCount"], 3);
  auto uploaded = c.cloud.uploads().at(0);
  std::set<std::string> keys;
  for (const auto& [k, _] : uploaded["files"].items()) keys.insert(k);
  // The .config file and the screenshot are not among the keys.
  EXPECT_EQ(keys, (std::set<std::string>{"journeymap/data/mp/Brightmoor~1/waypoints/home_0,64,0.json",
                                         "journeymap/data/mp/Brightmoor~1/waypoints/mine.json",
                                         "journeymap/data/mp/Other/DIM-1/waypoints/nether.JSON", "options.txt",
                                         "optionsof.txt"}));
  auto sent = c.auth.launcher().requests_to("/api/launcher/cloud-backup").at(0);
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.header("authorization"), "Bearer access-0");
  // Neither the keys nor base64 contain spaces, so a space could only come from formatting in the
  // JSON.
  EXPECT_EQ(sent.body.find(' '), std::string::npos);
  EXPECT_TRUE(sent.body.starts_with(R"({"files":{"journeymap/data/mp/Brightmoor~1/waypoints/home_0,64,0.json":")"));

  auto meta = c.ok(commands::get_cloud_backup_meta(c.ctx));
  EXPECT_EQ(meta, (json::Value{
                      {"exists", true}, {"updatedAt", testing_support::CloudFake::kUpdatedAt}, {"waypointCount", 3}}));
  // The log is in order of arrival: 0 is the upload, 1 this metadata request, and 2 the restore,
  // which asks for the same path without the query.
  EXPECT_EQ(c.auth.launcher().requests_to("/api/launcher/cloud-backup").at(1).target,
            "/api/launcher/cloud-backup?meta=1");

  // The whole folder goes, so the restore has to create it and its subfolders again.
  fs::remove_all(c.h.game());
  auto restored = c.ok(commands::restore_cloud_profile(c.ctx));
  // Doubled braces stand for single ones in a format string. The five files are two option files
  // and three waypoints.
  EXPECT_EQ(json::dump_compact(restored), fmt::format(R"({{"restoredFiles":5,"updatedAt":"{}","waypointCount":3}})",
                                                      testing_support::CloudFake::kUpdatedAt));
  EXPECT_EQ(c.auth.launcher().requests_to("/api/launcher/cloud-backup").at(2).target, "/api/launcher/cloud-backup");
  auto back = contents(c.h.game());
  // These two were not part of the backup, so they are taken out of the expected contents.
  original.erase("screenshots/a.png");
  original.erase("journeymap/data/mp/Brightmoor~1/config/journeymap.core.config");
  EXPECT_EQ(back, original);
}

TEST(CloudCommands, ABackupOfANewGameFolderSendsNothing) {
  Cloud c;
  // The folder exists and holds a picture, but nothing that a backup takes.
  c.put("journeymap/data/mp/srv/map.png", "png");
  auto r = commands::backup_cloud_profile(c.ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не найдено настроек (options.txt) или меток JourneyMap — сначала запустите игру");
  // The command stops before it contacts the service, so an empty backup can't replace an earlier
  // one there.
  EXPECT_EQ(c.requests(), 0u);
}

TEST(CloudCommands, AHostileBackupWritesNothingOutsideTheAllowList) {
  Cloud c;
  fs::create_directories(c.h.root / "outside");
  fs::create_directories(c.h.game() / "journeymap/data/mp/srv");
  // This link lies inside the permitted folder but leads out of it. The key for planted.json has a
  // valid form, so the refusal has to come from looking at the disk.
  fs::create_directory_symlink(c.h.root / "outside", c.h.game() / "journeymap/data/mp/srv/waypoints");
  json::Value files = json::Value::object();
  // The keys cover absolute paths, climbing with "..", an empty path part, backslashes, a control
  // character, file types outside the list, and the name of an option file in another case.
  for (std::string key : {"/etc/evil.json", "../options.txt", "journeymap/data/mp/../../../x.json",
                          "journeymap/data/mp//srv/w.json", "journeymap\\data\\mp\\srv\\w\\x.json",
                          "journeymap/data/mp/srv/w/a\x01.json", "journeymap/data/mp/srv/waypoints/planted.json",
                          "mods/evil.jar", "config/forge.cfg", "options.txt.json", "OPTIONS.TXT"}) {
    files[key] = platform::base64_encode("evil");
  }
  // One good entry among the refused ones: they are skipped and don't stop the restore.
  files["journeymap/data/mp/srv/ok/fine.json"] = platform::base64_encode("{}");
  c.cloud.set_record({{"exists", true}, {"files", files}});
  auto restored = c.ok(commands::restore_cloud_profile(c.ctx));
  EXPECT_EQ(restored, (json::Value{{"restoredFiles", 1}, {"updatedAt", nullptr}, {"waypointCount", 1}}));
  // Lists everything below the harness root, including the folder that the link points to, so a
  // stray file in either place would show up.
  EXPECT_EQ(contents(c.h.root.path()),
            (std::map<std::string, std::string>{{"game/journeymap/data/mp/srv/ok/fine.json", "{}"}}));
}

TEST(CloudCommands, ServiceAnswersAndFailures) {
  struct Case {
    const char* name;
    testing_support::FakeReply reply;
    // A leading "!" marks an expected error text; anything else is the expected answer.
    const char* meta;    // the metadata command's answer: a value or an error text
    const char* backup;  // the upload's
  };
  // A reply with an error member shows that text, even an empty one. Without the member each
  // command uses its own message, and a body that isn't JSON gives the same error for any status.
  // On a 200 the JSON is passed on as it is, so even "[1]" counts as an answer.
  const Case cases[] = {
      {"200 not JSON", status_reply(200, "<html>ok</html>"), "!Некорректный ответ сервера",
       "!Некорректный ответ сервера"},
      {"200 empty", status_reply(200, ""), "!Некорректный ответ сервера", "!Некорректный ответ сервера"},
      {"500 error member", json_reply(R"({"error":"Хранилище недоступно"})", 500), "!Хранилище недоступно",
       "!Хранилище недоступно"},
      {"500 empty error member", json_reply(R"({"error":""})", 500), "!", "!"},
      {"503 not JSON", status_reply(503, "<html>"), "!Некорректный ответ сервера", "!Некорректный ответ сервера"},
      {"413 no error member", json_reply(R"({"message":"too big"})", 413), "!Не удалось получить облачный бэкап",
       "!Не удалось сохранить бэкап в облако"},
      {"200 any JSON", json_reply("[1]"), "[1]", "[1]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Cloud c;
    c.put("options.txt", "fov:0\n");
    // Takes the place of the cloud fake's own handler for this path.
    c.auth.launcher().on("/api/launcher/cloud-backup", [&](const FakeRequest&) { return k.reply; });
    for (auto [r, want] : {std::pair{commands::get_cloud_backup_meta(c.ctx), k.meta},
                           std::pair{commands::backup_cloud_profile(c.ctx), k.backup}}) {
      if (want[0] == '!') {
        ASSERT_FALSE(r) << *r;
        // Skips the mark. A bare "!" therefore means that the error text is empty.
        EXPECT_EQ(r.error(), want + 1);
      } else {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, want);
      }
    }
  }
  // A restore of a 200 that is not JSON reports the broken answer, not a missing backup.
  Cloud c;
  c.auth.launcher().on("/api/launcher/cloud-backup", [](const FakeRequest&) { return status_reply(200, "<html>"); });
  EXPECT_EQ(commands::restore_cloud_profile(c.ctx).error(), "Некорректный ответ сервера");
}

TEST(CloudCommands, TheLargestBackupComesBackWholeAndAHugeOrEndlessRecordIsRefused) {
  // 240 files of 2 KiB (480 KiB in all) under keys of 240 bytes: as much as a backup ever sends.
  Cloud c;
  c.put("options.txt", std::string(2048, 'o'));
  c.put("optionsof.txt", std::string(2048, 'f'));
  const std::string folder = "journeymap/data/mp/" + std::string(180, 's') + "/waypoints/";
  for (int i = 0; i < 238; ++i) {
    // The folder part is 19 + 180 + 11 = 210 characters long, so the number is padded to 240 - 210
    // - 5 = 25 digits; with ".json" the key has exactly 240.
    const std::string name = fmt::format("{:0>{}}.json", i, 240 - folder.size() - 5);
    c.put(folder + name, std::string(2048, static_cast<char>('a' + i % 26)));
  }
  ASSERT_TRUE(commands::backup_cloud_profile(c.ctx)) << "the backup itself";
  const auto sent = c.auth.launcher().requests_to("/api/launcher/cloud-backup");
  ASSERT_EQ(sent.size(), 1u);
  // In base64, 2,048 bytes become 2,732 characters, so 240 files give 655,680. The 238 long keys
  // add another 57,120, which puts the body above 700,000.
  EXPECT_GT(sent[0].body.size(), 700'000u) << "not the largest record";
  fs::remove_all(c.h.game());
  auto back = c.ok(commands::restore_cloud_profile(c.ctx));
  EXPECT_EQ(back["restoredFiles"], 240);

  // The first reply is small on the wire and large once decoded, the second doesn't end. Both must
  // stop at the cap: 2 MiB for a restore, which carries files, and 1 MiB for metadata.
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    c.auth.launcher().on("/api/launcher/cloud-backup", [huge](const FakeRequest&) { return huge; });
    EXPECT_EQ(commands::restore_cloud_profile(c.ctx).error(),
              "Ошибка загрузки облачного бэкапа: the answer is larger than 2 MiB");
    EXPECT_EQ(commands::get_cloud_backup_meta(c.ctx).error(),
              "Ошибка загрузки облачного бэкапа: the answer is larger than 1 MiB");
  }
}

TEST(CloudCommands, RestoreAnswersForRecordsWithoutABackup) {
  Cloud c;
  // Nothing has been uploaded yet, so the fake has no backup to offer.
  EXPECT_EQ(commands::restore_cloud_profile(c.ctx).error(), "Облачный бэкап ещё не создавался");
  c.cloud.set_record({{"exists", true}});
  EXPECT_EQ(commands::restore_cloud_profile(c.ctx).error(), "Бэкап не содержит файлов");
  c.cloud.set_record({{"exists", true}, {"files", json::Value::object()}, {"updatedAt", 1714560000}});
  // A missing files member is an error, but an empty one is a successful restore of nothing. The
  // number in updatedAt is passed on without being turned into text.
  EXPECT_EQ(*commands::restore_cloud_profile(c.ctx), R"({"restoredFiles":0,"updatedAt":1714560000,"waypointCount":0})");
}

TEST(CloudCommands, SessionRulesOfTheAccountFrame) {
  {
    // With no tokens at all, the command fails before a request is sent.
    Cloud c(std::nullopt, std::nullopt);
    c.put("options.txt", "x");
    EXPECT_EQ(commands::backup_cloud_profile(c.ctx).error(), "Требуется вход через Varnholt");
    EXPECT_EQ(c.requests(), 0u);
  }
  {
    // A stale access token: 401, one refresh, the request again with the new token; the tokens are put back.
    Cloud c("stale", "refresh-0", false);
    c.put("options.txt", "x");
    auto r = commands::backup_cloud_profile(c.ctx);
    ASSERT_TRUE(r) << r.error();
    auto sent = c.auth.launcher().requests_to("/api/launcher/cloud-backup");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("authorization"), "Bearer stale");
    EXPECT_EQ(sent[1].header("authorization"), "Bearer access-1");
    // The new token must also reach the shared state, otherwise the next command would start with
    // the stale one again.
    EXPECT_EQ((*c.h.app_state->lock())->tokens.access_token, "access-1");
  }
  {
    // The token is rejected and there is no refresh token to get another, so the session counts as
    // expired.
    Cloud c("stale", std::nullopt, false);
    EXPECT_EQ(commands::get_cloud_backup_meta(c.ctx).error(), "Сессия Varnholt истекла");
  }
  {
    Cloud c;
    std::string gone = testing_support::unreachable_base();
    (*c.h.app_state->lock())->settings.mc_auth_url = gone;
    c.put("options.txt", "x");
    // Only the start of the message is compared, because the rest comes from the transport.
    // Loading and saving have different openings.
    EXPECT_TRUE(commands::get_cloud_backup_meta(c.ctx).error().starts_with("Ошибка загрузки облачного бэкапа: "));
    EXPECT_TRUE(commands::restore_cloud_profile(c.ctx).error().starts_with("Ошибка загрузки облачного бэкапа: "));
    EXPECT_TRUE(commands::backup_cloud_profile(c.ctx).error().starts_with("Ошибка сохранения бэкапа: "));
  }
  {
    Cloud c;
    // Puts the shared state into its poisoned condition; the command has to return that as an
    // ordinary error.
    c.h.poison();
    EXPECT_EQ(commands::restore_cloud_profile(c.ctx).error(), "State lock poisoned");
  }
}

}  // namespace
