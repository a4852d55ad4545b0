/*
 * Checks the tray in two layers: the functions that produce its status text, menu items and icon,
 * and the backend commands that apply them to a recording shell. In the fixture tests start()
 * brings up the backend and backend->setup() creates the tray, so a status report has something to
 * change only after both. What happened is then read from the items and the call log that the
 * shell keeps.
 */
#include <gtest/gtest.h>

#include "app/tray.hpp"
#include "shell_commands_fixture.hpp"

namespace {

using shell_test::BackendFixture;

TEST(TrayStatusText, FollowsTheServerReport) {
  struct Case {
    bool online_flag;
    std::optional<std::uint32_t> online, max;
    std::optional<std::uint64_t> latency;
    const char* expected;
  };
  // While online, missing counts fall back to 0 and 30, but a reported maximum of 0 is shown as 0.
  // A latency of 0 is a value too and prints "0 мс", where nullopt drops that part altogether. The
  // row with the largest 32-bit and 64-bit numbers would turn negative if they were printed as
  // signed. Offline ignores every number.
  const Case cases[] = {
      {true, 5, 40, 37, "Brightmoor #1 · 5/40 · 37 мс"},
      {true, {}, {}, {}, "Brightmoor #1 · 0/30"},
      {true, 5, 40, {}, "Brightmoor #1 · 5/40"},
      {true, {}, {}, 0, "Brightmoor #1 · 0/30 · 0 мс"},
      {true, 4294967295u, 0, 18446744073709551615ull, "Brightmoor #1 · 4294967295/0 · 18446744073709551615 мс"},
      {false, 5, 40, 37, "Brightmoor #1 · Офлайн"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::tray_status_text(c.online_flag, c.online, c.max, c.latency), c.expected);
}

TEST(TrayMenu, ItemsInOrderWithInitialStates) {
  auto items = app::tray_menu_items();
  ASSERT_EQ(items.size(), 6u);
  // Positions matter to the tests below, which address the status line as item 0 and the play item
  // as item 2. The entries at 1 and 4 have neither id nor text.
  const char* ids[] = {"tray_status", "", "tray_play", "tray_open", "", "tray_quit"};
  const char* texts[] = {"Brightmoor #1 · Подключение...", "", "Играть", "Открыть лаунчер", "", "Выйти"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, ids[i]);
    EXPECT_EQ(items[i].text, texts[i]);
    EXPECT_EQ(items[i].enabled, i != 0) << i;
  }
}

TEST(TrayIcon, IsA44PixelRgbaPng) {
  auto png = app::tray_icon_png();
  // 33 bytes are the signature (8) and the whole IHDR chunk (4 length, 4 type, 13 data, 4
  // checksum), so the fixed offsets read below stay in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  // PNG stores numbers high byte first. Each char passes through uint8_t because a negative one
  // would otherwise be sign-extended and spoil the upper bits.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 44u);
  EXPECT_EQ(be32(20), 44u);
  EXPECT_EQ(png[25], 6) << "colour type RGBA";
  // The closing chunk has no data: 4 bytes of length, 4 of type, 4 of checksum. Its type therefore
  // starts 8 bytes before the end.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

class TrayCommands : public BackendFixture {};

TEST_F(TrayCommands, StatusBeforeTheTrayExistsChangesNothing) {
  start();
  auto a = call("update_tray_status", R"({"serverOnline":true,"gameRunning":false})");
  EXPECT_TRUE(a.ok);
  // Without setup() there is no tray, yet the report is answered as a success, so a page that
  // reports early sees no error.
  EXPECT_EQ(a.text, "null");
  EXPECT_TRUE(shell.calls_of("tray").empty());
}

TEST_F(TrayCommands, StatusAndPlayItemFollowEachReport) {
  start();
  backend->setup();
  auto a = call("update_tray_status", R"({"online":5,"maxPlayers":40,"latencyMs":37,"serverOnline":true,"gameRunning":true})");
  ASSERT_TRUE(a.ok) << a.text;
  auto items = shell.tray_items();
  EXPECT_EQ(items[0].text, "Brightmoor #1 · 5/40 · 37 мс");
  EXPECT_FALSE(items[0].enabled);
  EXPECT_EQ(items[2].text, "Игра запущена");
  EXPECT_FALSE(items[2].enabled);

  // A null count and left-out fields are both accepted. The second report must also undo what the
  // first did to the play item, its text as well as its disabled state.
  a = call("update_tray_status", R"({"online":null,"serverOnline":false,"gameRunning":false})");
  ASSERT_TRUE(a.ok) << a.text;
  items = shell.tray_items();
  EXPECT_EQ(items[0].text, "Brightmoor #1 · Офлайн");
  EXPECT_EQ(items[2].text, "Играть");
  EXPECT_TRUE(items[2].enabled);
}

TEST_F(TrayCommands, ArgumentErrorsLeaveTheTrayAlone) {
  start();
  backend->setup();
  // In turn: serverOnline missing, a count that is not whole, a string in place of a boolean, an
  // array in place of an object.
  for (const char* args : {R"({"gameRunning":false})", R"({"serverOnline":true,"gameRunning":false,"online":5.5})",
                           R"({"serverOnline":"yes","gameRunning":false})", R"([true,false])"}) {
    auto a = call("update_tray_status", args);
    EXPECT_FALSE(a.ok) << args;
  }
  EXPECT_EQ(shell.tray_items()[0].text, "Brightmoor #1 · Подключение...");
}

TEST_F(TrayCommands, MenuEventsRouteToWindowEventAndQuit) {
  start();
  backend->on_tray_menu_event("tray_status");
  EXPECT_TRUE(shell.calls_of("event").empty());
  EXPECT_FALSE(shell.visible());

  backend->on_tray_menu_event("tray_play");
  EXPECT_TRUE(shell.visible());
  auto events = shell.calls_of("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "tray-launch");
  EXPECT_EQ(events[0].data, "null");
  // The window comes back before the page is told to launch.
  auto all = shell.calls();
  // The log is in call order, so comparing positions compares times. If the window had never been
  // shown, show would be the end iterator and the comparison would fail.
  auto show = std::find_if(all.begin(), all.end(), [](auto& c) { return c.kind == "window" && c.name == "show"; });
  auto emit = std::find_if(all.begin(), all.end(), [](auto& c) { return c.kind == "event"; });
  EXPECT_LT(show, emit);

  backend->on_tray_menu_event("tray_quit");
  EXPECT_EQ(shell.quit_code(), 0);
}

TEST_F(TrayCommands, PlayWithoutAWindowStillTellsThePage) {
  shell.has_main_window = false;
  start();
  backend->on_tray_menu_event("tray_play");
  EXPECT_EQ(shell.calls_of("event").size(), 1u);
}

}  // namespace
