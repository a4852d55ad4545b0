// The profile, skin, cabinet, screenshot and gallery commands through the real command table, as a new player
// would meet them: the headless runner against the online fake, with a stale access token at the start.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "fakes/online_fake.hpp"
#include "state/store.hpp"
#include "support/runner.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::read_text;
using testing_support::write_text;

// One runner process takes thirteen commands in a single script, and the answers are checked by
// position, so the command on the third script line is a[2]. The order matters: the nickname is
// set between two session refreshes, and the screenshot is uploaded before the gallery is read and
// trimmed. The fake server and a state file written beforehand supply the starting point.
// Afterwards the test looks at what the fake holds, what the shell was asked to open and which
// tokens were saved.
TEST(OnlineRunner, ANewPlayerGetsANicknameASkinAndPublishesAScreenshot) {
  testing_support::TempDir dir;
  testing_support::OnlineFake fake;
  fake.auth().accept_refresh_token("r1");
  fake.add_gallery_item({{"id", "a/b"}, {"caption", "чужой"}});

  const auto game = dir / "game";
  write_text(game / "screenshots/a.png", "older");
  write_text(game / "screenshots/b.png", "newer");
  // Files written back to back could carry the same time. Dating a.png to a fixed second in the
  // past makes b.png surely the newer one.
  struct timespec older[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (game / "screenshots/a.png").c_str(), older, 0), 0);
  state::PersistedState st;
  st.settings.game_dir = game.string();
  st.settings.mc_auth_url = fake.launcher_url() + "/";
  st.tokens = {"stale", "r1", std::nullopt};
  const auto state_file = dir / "config/varnholt-minecraft/state.json";
  write_text(state_file, state::state_file_text(st));

  testing_support::RunnerOptions options{dir / "config", dir / "data", {"--endpoint", "auth_api_url=" + fake.auth().api_url()}, {}};
  auto r = testing_support::run_runner(options, R"(refresh_mc_session
set_mc_nickname {"nickname":"Steve"}
refresh_mc_session
upload_skin {"pngBase64":"aGk=","model":"slim"}
import_skin_by_username {"username":"Notch"}
delete_skin
open_player_cabinet
list_local_screenshots
read_local_screenshot {"filename":"b.png"}
read_local_screenshot {"filename":"../x.png"}
upload_screenshot {"imageBase64":"aGk=","caption":"База","publishToGallery":true}
get_gallery
delete_gallery_screenshot {"id":"a/b"}
)");
  auto a = r.answers();
  // Stops here on a wrong count, since the checks below index up to a[12].
  ASSERT_EQ(a.size(), 13u) << r.err;

  EXPECT_EQ(a[0]["value"]["needsNickname"], true);
  EXPECT_EQ(a[1]["value"]["nickname"], "Steve");
  EXPECT_EQ(a[2]["value"]["nickname"], "Steve");
  EXPECT_EQ(a[3]["value"]["skinModel"], "slim");
  EXPECT_EQ(a[4]["value"]["importedFrom"], "Notch");
  EXPECT_EQ(a[5]["value"], nullptr);
  EXPECT_EQ(a[6]["value"], nullptr);
  ASSERT_EQ(a[7]["value"].size(), 2u);
  EXPECT_EQ(a[7]["value"][0]["filename"], "b.png");
  // Entry 1 is a.png, as the newest comes first; its 1'600'000'000 s become milliseconds.
  EXPECT_EQ(a[7]["value"][1]["modifiedAtMs"], 1'600'000'000'000);
  // The base64 form of "newer", the text written to b.png above.
  EXPECT_EQ(a[8]["value"], "data:image/png;base64,bmV3ZXI=");
  // A name that climbs out of the screenshots folder is refused, and the commands after it still
  // run.
  EXPECT_EQ(a[9]["error"], "Некорректное имя файла");
  EXPECT_TRUE(a[10]["value"]["item"]["imageUrl"].get<std::string>().starts_with(fake.launcher_url()));
  // The item seeded at the start comes first, the upload second.
  ASSERT_EQ(a[11]["value"]["items"].size(), 2u);
  EXPECT_EQ(a[11]["value"]["items"][1]["caption"], "База");
  EXPECT_EQ(a[12]["value"], nullptr);
  // The id "a/b" holds a slash and must still name one item: two entries become one.
  EXPECT_EQ(fake.gallery()["items"].size(), 1u);

  // The cabinet went to the system opener with the one-time link.
  std::vector<std::string> opened;
  for (const auto& line : r.lines)
    if (line.contains("shell") && line["shell"] == "open") opened.push_back(line["data"]);
  EXPECT_EQ(opened, std::vector<std::string>{"https://cabinet.example/login?once=t0k3n"});

  // The stale token met one 401, one refresh cured it, and the new tokens were saved at once.
  EXPECT_EQ(fake.auth().token_requests().size(), 1u);
  auto saved = json::Value::parse(read_text(state_file))["tokens"];
  EXPECT_EQ(saved["accessToken"], "access-1");
  EXPECT_EQ(saved["refreshToken"], "refresh-1");
  // The access token must not show up in anything the runner prints.
  for (const auto& line : r.lines) EXPECT_EQ(json::dump_compact(line).find("access-1"), std::string::npos);
}

}  // namespace
