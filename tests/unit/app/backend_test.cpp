/*
 * Drives a back end through start-up, run events and tray clicks, and checks what reaches the
 * recording shell. The fixture builds the back end over that shell and a temporary folder. Calls
 * are recorded in order, so a test can compare both what was asked for and in which sequence.
 * Timers wait until the test runs them, which lets it look at the state before and after the
 * window fallback.
 */
#include <gtest/gtest.h>

#include "support/backend_harness.hpp"

namespace {

using testing_support::TempDir;

// Window calls carry the operation in their name, so the result reads as a sequence such as show,
// focus.
std::vector<std::string> window_ops(const tools::RecordingShell& shell) {
  std::vector<std::string> ops;
  for (const auto& c : shell.calls_of("window")) ops.push_back(c.name);
  return ops;
}

class Lifecycle : public ::testing::Test {
 protected:
  TempDir dir_;
  tools::RecordingShell shell_;
  // Must stay below dir_ and shell_: its initializer uses both, and it is destroyed before them.
  app::Backend backend_{shell_, testing_support::test_config(dir_), {}};
};

TEST_F(Lifecycle, SetupInstallsMenuThenTrayThenArmsTheWindowFallback) {
  backend_.setup();
  auto calls = shell_.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, "menu");
  EXPECT_EQ(calls[1].kind, "tray");
  EXPECT_EQ(calls[2].kind, "timer");
  EXPECT_EQ(calls[2].name, "1200");
  EXPECT_TRUE(window_ops(shell_).empty());
  // The page never asked for the window: the fallback shows and focuses it, without unminimizing.
  shell_.run_timers();
  EXPECT_EQ(window_ops(shell_), (std::vector<std::string>{"show", "focus"}));
  EXPECT_TRUE(shell_.visible());
}

TEST_F(Lifecycle, FallbackLeavesAWindowThePageAlreadyShowed) {
  backend_.setup();
  ASSERT_TRUE(shell_.show_window("main"));
  shell_.run_timers();
  // The single "show" is the test's own call, so the fallback added neither a second show nor a
  // focus.
  EXPECT_EQ(window_ops(shell_), (std::vector<std::string>{"show"}));
}

TEST_F(Lifecycle, FallbackWithoutAWindowDoesNothing) {
  shell_.has_main_window = false;
  backend_.setup();
  shell_.run_timers();
  EXPECT_TRUE(window_ops(shell_).empty());
}

TEST_F(Lifecycle, ReopenBringsTheWindowBackAndOtherEventsDoNothing) {
  backend_.handle_run_event(app::RunEvent::Other);
  backend_.handle_run_event(app::RunEvent::Exit);
  // Looks at calls of every kind, not just window ones. setup() isn't run in this test, so nothing
  // else could have been recorded.
  EXPECT_TRUE(shell_.calls().empty());
  backend_.handle_run_event(app::RunEvent::Reopen);
  EXPECT_EQ(window_ops(shell_), (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(Lifecycle, TrayItems) {
  backend_.on_tray_menu_event("tray_open");
  EXPECT_EQ(window_ops(shell_), (std::vector<std::string>{"unminimize", "show", "focus"}));
  backend_.on_tray_menu_event("tray_play");
  auto calls = shell_.calls();
  ASSERT_FALSE(calls.empty());
  // The window is shown before the page hears of the play request.
  EXPECT_EQ(calls.back().kind, "event");
  EXPECT_EQ(calls.back().name, "tray-launch");
  EXPECT_EQ(calls.back().data, "null");
  // The entry just before the event is the last window operation, which pins the order.
  EXPECT_EQ(calls[calls.size() - 2].name, "focus");
  backend_.on_tray_menu_event("something_else");
  // An unknown menu id must not quit. The code stays unset until tray_quit sets it to 0, so unset
  // and 0 are different results.
  EXPECT_FALSE(shell_.quit_code());
  backend_.on_tray_menu_event("tray_quit");
  EXPECT_EQ(shell_.quit_code(), 0);
}

}  // namespace
