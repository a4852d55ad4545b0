/*
 * Checks the commands that reach out to the desktop: opening links and folders, showing the window
 * and sending notifications. The fixture tests start a backend, call a command by name, and
 * compare the answer's text with the calls the recording shell noted. Fields such as open_error on
 * that shell make its next operations fail, which shows how a failure is worded or swallowed. The
 * macOS tests swap PATH for a temporary folder instead, because that branch starts a program and
 * bypasses the shell object.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/shell_commands.hpp"
#include "shell_commands_fixture.hpp"

namespace {

using shell_test::BackendFixture;

// Quotes and backslashes each gain a backslash, while a line break stays as it is: the title's \o/
// comes out as \\o/.
TEST(OsascriptNotification, EscapesSoNoTextLeavesItsLiteral) {
  auto argv = app::osascript_notification_argv(R"(He said "hi" \o/)", "line1\nline2 \"\\\" end");
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[0], "osascript");
  EXPECT_EQ(argv[1], "-e");
  EXPECT_EQ(argv[2], "display notification \"line1\nline2 \\\"\\\\\\\" end\" with title \"He said \\\"hi\\\" \\\\o/\"");
  EXPECT_EQ(app::osascript_notification_argv("", "")[2], R"(display notification "" with title "")");
  // A body that tries to close the literal and append a command stays inside it.
  auto hostile = app::osascript_notification_argv("t", R"(" & do shell script "id" & ")")[2];
  EXPECT_EQ(hostile, R"(display notification "\" & do shell script \"id\" & \"" with title "t")");
}

TEST(OpenableLink, OnlyExactHttpPrefixes) {
  for (const char* ok : {"https://", "http://", "https://example.org/a?b=c#d", "http://127.0.0.1:1/"})
    EXPECT_TRUE(app::is_openable_link(ok)) << ok;
  for (std::string_view bad : {"", "HTTPS://example.org", " https://example.org", "mailto:a@b.c", "file:///etc/passwd",
                               "javascript:alert(1)", "https:/x", "ftp://x", "-https://x"})
    EXPECT_FALSE(app::is_openable_link(bad)) << bad;
  // Cut at the NUL, the opener would be handed another address.
  EXPECT_FALSE(app::is_openable_link(std::string_view("https://example.org/\0https://other.example", 42)));
}

class ShellCommands : public BackendFixture {};

TEST_F(ShellCommands, ExternalUrlGoesToTheOpenerUnchanged) {
  start();
  auto a = call("open_external_url", R"({"url":"https://example.org/путь?q=1 2"})");
  ASSERT_TRUE(a.ok) << a.text;
  auto opens = shell.calls_of("open");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].data, "https://example.org/путь?q=1 2");

  // Refused links get one common text and never reach the opener, so the count of recorded calls
  // stays at the one made above.
  for (const char* url : {"mailto:a@b.c", "HTTP://x", " http://x", ""}) {
    auto r = call("open_external_url", std::string(R"({"url":")") + url + "\"}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Некорректная ссылка") << url;
  }
  EXPECT_EQ(shell.calls_of("open").size(), 1u);

  shell.open_error = "no handler";
  auto f = call("open_external_url", R"({"url":"http://x"})");
  EXPECT_EQ(f.text, "Не удалось открыть ссылку: no handler");
}

TEST_F(ShellCommands, GameDirIsCreatedThenOpened) {
  start();
  auto a = call("open_game_dir");
  ASSERT_TRUE(a.ok) << a.text;
  auto dir = tmp.path() / "games" / "Varnholt";
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  ASSERT_EQ(shell.calls_of("open").size(), 1u);
  EXPECT_EQ(shell.calls_of("open")[0].data, dir.string());

  shell.open_error = "Failed to find default application";
  EXPECT_EQ(call("open_game_dir").text, "Не удалось открыть папку: Failed to find default application");
}

// The screenshots folder is created on demand, here without the game folder having been opened
// first.
TEST_F(ShellCommands, ScreenshotsDirIsInsideTheGameDir) {
  start();
  ASSERT_TRUE(call("open_screenshots_dir").ok);
  auto dir = tmp.path() / "games" / "Varnholt" / "screenshots";
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(shell.calls_of("open").at(0).data, dir.string());
  shell.open_error = "boom";
  EXPECT_EQ(call("open_screenshots_dir").text, "Не удалось открыть папку скриншотов: boom");
}

// A plain file at "games" makes creating games/Varnholt impossible. The command goes on to the
// opener regardless, and the player reads the opener's error.
TEST_F(ShellCommands, UncreatableGameDirReportsTheOpenerError) {
  start();
  testing_support::write_text(tmp.path() / "games", "a file where the folder should be");
  shell.open_error = "not found";
  EXPECT_EQ(call("open_game_dir").text, "Не удалось открыть папку: not found");
}

// The whole list is compared, so a swapped order or an additional window operation fails the test.
TEST_F(ShellCommands, ShowMainWindowShowsAndFocusesWithoutUnminimizing) {
  start();
  auto a = call("show_main_window");
  EXPECT_EQ(a.text, "null");
  std::vector<std::string> ops;
  for (auto& c : shell.calls_of("window")) ops.push_back(c.name);
  EXPECT_EQ(ops, (std::vector<std::string>{"show", "focus"}));
}

TEST_F(ShellCommands, ShowMainWindowWithoutAWindowIsStillNull) {
  shell.has_main_window = false;
  start();
  EXPECT_EQ(call("show_main_window").text, "null");
  EXPECT_TRUE(shell.calls_of("window").empty());
}

// A failing notifier still answers "null". Title and body arrive unescaped, markup characters
// included, since escaping belongs to the osascript path; a missing body is refused.
TEST_F(ShellCommands, NotificationGoesToTheNotifierOffTheCallingThread) {
  start();
  shell.notify_error = "no server";  // swallowed
  auto a = call("send_native_notification", R"({"title":"Игрок \"X\"","body":"a\\b \"c\" <b>&"})");
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  auto n = shell.calls_of("notify");
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].name, "Игрок \"X\"");
  EXPECT_EQ(n[0].data, "a\\b \"c\" <b>&");
  EXPECT_FALSE(call("send_native_notification", R"({"title":"t"})").ok);
}

// The macOS branch runs `osascript` from PATH: a stand-in there writes each argument on a line of its own.
class MacNotification : public BackendFixture {
 protected:
  void SetUp() override {
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin_.path().c_str(), 1);
    start(platform::TargetOs::MacOs);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }
  void stand_in(std::string_view status) {
    const auto script = bin_ / "osascript";
    testing_support::write_text(script, fmt::format("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done "
                                                    ">> \"${{0%/*}}/args\"\nexit {}\n", status));
    ::chmod(script.c_str(), 0755);
  }
  std::string recorded() {
    return std::filesystem::exists(bin_ / "args") ? testing_support::read_text(bin_ / "args") : "";
  }
  testing_support::TempDir bin_;
  std::string old_path_;
};

TEST_F(MacNotification, RunsOsascriptWithTheScriptNotTheShellNotifier) {
  struct Case {
    const char* args;
    const char* exit_status;
    std::string argv;  // as the stand-in recorded it
  };
  const Case cases[] = {
      {R"({"title":"Игрок \"X\"","body":"a\\b \"c\"\nnext"})", "0",
       "-e\n--\ndisplay notification \"a\\\\b \\\"c\\\"\nnext\" with title \"Игрок \\\"X\\\"\"\n--\n"},
      {R"({"title":"","body":""})", "1", "-e\n--\ndisplay notification \"\" with title \"\"\n--\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(bin_ / "args");
    stand_in(c.exit_status);
    EXPECT_EQ(call("send_native_notification", c.args).text, "null") << c.args;
    EXPECT_EQ(recorded(), c.argv) << c.args;
  }
  EXPECT_TRUE(shell.calls_of("notify").empty());
}

TEST_F(MacNotification, MissingOsascriptIsIgnored) {
  EXPECT_EQ(call("send_native_notification", R"({"title":"","body":""})").text, "null");
  EXPECT_TRUE(shell.calls_of("notify").empty());
}

}  // namespace
