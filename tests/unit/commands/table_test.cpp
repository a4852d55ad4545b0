/*
 * Checks how commands are looked up, validated, run and answered, with the launcher's own table
 * and with small tables made for one test. A name and a JSON argument text go through app::Backend
 * to a body, which gets the context and the arguments, and its result comes back as an answer with
 * ok and text. Sync bodies run on the calling thread and Async ones on another, so a test that
 * looks at an async effect first waits for the answer or for the pool to go idle. The recording
 * shell shows which calls a command made on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "commands/runtime.hpp"
#include "app/command_bodies.hpp"
#include "support/backend_harness.hpp"

namespace {

using testing_support::call;
using testing_support::TempDir;

TEST(CommandTable, HoldsTheLauncherCommandsWithTheirKinds) {
  // A name that is not on this list is expected to be Async, so a new sync command needs an entry
  // here as well as a new count below.
  const std::vector<std::string> sync = {
      "get_launcher_state", "save_settings",   "get_visual_packs_state", "show_main_window",
      "open_game_dir",      "open_latest_log", "open_crash_reports_dir", "get_crash_tail",
      "update_tray_status", "open_external_url", "logout_varnholt",      "open_screenshots_dir"};
  auto table = commands::launcher_commands();
  auto names = table.names();
  EXPECT_EQ(names.size(), 39u);
  for (const auto& name : names) {
    const bool is_sync = std::find(sync.begin(), sync.end(), name) != sync.end();
    EXPECT_EQ(table.find(name)->kind, is_sync ? commands::Kind::Sync : commands::Kind::Async) << name;
  }
  // Lookup takes the exact name: a capital letter or a trailing space gives a null pointer, not a
  // near match.
  EXPECT_EQ(table.find("Get_launcher_state"), nullptr);
  EXPECT_EQ(table.find("get_launcher_state "), nullptr);
}

// Members are built in the order they are declared, and that order matters: config_ is made from
// dir_, and backend_ takes shell_ and config_. Destruction runs the other way, so the backend goes
// before the shell and the folder it was given.
class Frame : public ::testing::Test {
 protected:
  TempDir dir_;
  tools::RecordingShell shell_;
  app::Config config_ = testing_support::test_config(dir_);
  std::unique_ptr<app::Backend> backend_ = std::make_unique<app::Backend>(
      shell_, config_, state::PersistedState{state::default_settings(config_.folders, "h.example"), {}});
};

TEST_F(Frame, UnknownNamesAndBadArgumentsRunNothing) {
  struct Case {
    std::string command, args, error_start;
  };
  // The last column is only the start of the expected text. A count written as 5.0 is refused, as
  // is -1, and 4294967296 is 2^32, one more than an unsigned 32-bit number holds. A null for url
  // is reported as invalid, not as missing.
  const Case cases[] = {
      {"no_such_command", "{}", "Unknown command `no_such_command`"},
      {"Logout_varnholt", "{}", "Unknown command"},
      {"save_settings", "[]", "Command `save_settings` takes an object"},
      {"save_settings", "5", "Command `save_settings` takes an object"},
      {"save_settings", "{}", "Command `save_settings` is missing the required argument `settings`"},
      {"save_settings", R"({"settings":{"ramMb":1}})", "Invalid argument `settings` of command `save_settings`: missing field `gameDir`"},
      {"update_tray_status", R"({"gameRunning":false})", "Command `update_tray_status` is missing the required argument `serverOnline`"},
      {"update_tray_status", R"({"serverOnline":true,"gameRunning":false,"online":5.0})", "Invalid argument `online`"},
      {"update_tray_status", R"({"serverOnline":true,"gameRunning":false,"online":-1})", "Invalid argument `online`"},
      {"update_tray_status", R"({"serverOnline":true,"gameRunning":false,"maxPlayers":4294967296})", "Invalid argument `maxPlayers`"},
      {"upload_screenshot", R"({"imageBase64":"","caption":"","publishToGallery":"yes"})", "Invalid argument `publishToGallery`"},
      {"sync_discord_presence", R"({"active":true,"nickname":7})", "Invalid argument `nickname`"},
      {"launch_game", R"({"session":{"allowed":null}})", "Invalid argument `session`"},
      {"open_external_url", R"({"url":null})", "Invalid argument `url`"},
  };
  // The rows share one backend, so the two checks after the loop cover the whole list, including
  // the save_settings rows, which must not leave a state file behind.
  for (const auto& c : cases) {
    auto a = call(*backend_, c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args;
    EXPECT_TRUE(a.text.starts_with(c.error_start)) << a.text;
  }
  // Nothing was written and nothing reached the shell.
  EXPECT_FALSE(std::filesystem::exists(platform::state_file_path(config_.folders)));
  EXPECT_TRUE(shell_.calls().empty());
}

TEST_F(Frame, OptionalArgumentsMayBeNullOrLeftOut) {
  // Leaving an optional argument out and passing null must come to the same. The last row also
  // carries a member the command does not know, extra, which must not make it fail.
  for (std::string args : {R"({"active":false})", R"({"active":false,"nickname":null,"playersOnline":null})",
                           R"({"active":true,"nickname":"n","playersOnline":3,"playersMax":30,"extra":[1]})"}) {
    auto a = call(*backend_, "sync_discord_presence", args);
    EXPECT_TRUE(a.ok) << args << ": " << a.text;
    EXPECT_EQ(a.text, "null");
  }
}

// A table of our own shows where bodies run and what a failing blocking closure answers.
TEST(CommandFrame, SyncOnTheCallerAsyncOnTheRuntimeAndJoinErrors) {
  TempDir dir;
  tools::RecordingShell shell;
  // The bodies write these through references, so they are declared before the backend and outlive
  // it.
  std::thread::id sync_thread, async_thread;
  commands::CommandTable<app::Context> t;
  t.add("sync_probe", commands::Kind::Sync, [&](app::Context&, const commands::Args&) -> commands::Result {
    sync_thread = std::this_thread::get_id();
    return commands::ok_null();
  });
  t.add("async_probe", commands::Kind::Async, [&](app::Context&, const commands::Args&) -> commands::Result {
    async_thread = std::this_thread::get_id();
    return commands::ok_null();
  });
  t.add("throws_in_blocking_work", commands::Kind::Async, [](app::Context&, const commands::Args&) -> commands::Result {
    // The exception from the closure comes back as an error value in r, and the body itself turns
    // it into a failed answer. In poisons_state the body throws directly, and its answer must
    // start with the same prefix.
    auto r = commands::run_blocking([]() -> int { throw std::runtime_error("boom"); });
    if (!r) return commands::fail(r.error());
    return commands::ok_null();
  });
  t.add("poisons_state", commands::Kind::Async, [](app::Context& c, const commands::Args&) -> commands::Result {
    // The guard is still held when the exception unwinds through this body, and that is what
    // leaves the state poisoned.
    auto g = c.state.lock();
    throw std::runtime_error("fault while holding the state");
  });
  app::Backend backend(shell, testing_support::test_config(dir), {}, std::move(t));

  EXPECT_TRUE(call(backend, "sync_probe").ok);
  // The ids are read only after call has returned the answer, so the body has already stored its
  // own.
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_TRUE(call(backend, "async_probe").ok);
  EXPECT_NE(async_thread, std::this_thread::get_id());

  auto a = call(backend, "throws_in_blocking_work");
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.text.starts_with("Task join error: ")) << a.text;

  a = call(backend, "poisons_state");
  EXPECT_TRUE(a.text.starts_with("Task join error: ")) << a.text;
  // The poisoning outlasts the command that caused it: a later lock gives an error in place of a
  // guard, so whoever locks has to check the result before using it.
  auto g = backend.app_state().lock();
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "State lock poisoned");
}

// A command that restarts the application never answers: the page's promise simply ends with the process.
TEST(CommandFrame, ARestartAnswersNothing) {
  TempDir dir;
  tools::RecordingShell shell;
  commands::CommandTable<app::Context> t;
  // Both kinds get the same body, because a result without an answer has to stay silent on the
  // caller's thread and on the pool alike.
  for (auto kind : {commands::Kind::Sync, commands::Kind::Async}) {
    t.add(kind == commands::Kind::Sync ? "sync_restart" : "async_restart", kind,
          [](app::Context& c, const commands::Args&) -> commands::Result {
            c.shell.restart();
            return commands::no_answer();
          });
  }
  app::Backend backend(shell, testing_support::test_config(dir), {}, std::move(t));
  std::atomic<int> replies = 0;
  for (const char* name : {"sync_restart", "async_restart"})
    EXPECT_TRUE(backend.invoke(name, "{}", [&](app::Answer) { ++replies; }));
  // The async body may still be running when invoke returns. Without this wait a late reply could
  // go unnoticed and the restarts could be counted too early.
  backend.pool().wait_idle();
  EXPECT_EQ(replies.load(), 0);
  EXPECT_EQ(shell.calls_of("restart").size(), 2u);
}

TEST(CommandFrame, ALongTaskDoesNotHoldUpTheNext) {
  TempDir dir;
  tools::RecordingShell shell;
  std::promise<void> release;
  // A shared future can be copied into the body, which a plain future cannot.
  auto released = release.get_future().share();
  commands::CommandTable<app::Context> t;
  t.add("slow", commands::Kind::Async, [released](app::Context&, const commands::Args&) -> commands::Result {
    released.wait();
    return commands::ok_null();
  });
  t.add("quick", commands::Kind::Async, [](app::Context&, const commands::Args&) { return commands::ok_null(); });
  app::Backend backend(shell, testing_support::test_config(dir), {}, std::move(t));
  std::promise<app::Answer> slow_answer;
  // The reply writes to slow_answer through a reference and from another thread; the get at the
  // end keeps the promise alive until that has happened.
  backend.invoke("slow", "{}", [&](app::Answer a) { slow_answer.set_value(a); });
  EXPECT_TRUE(call(backend, "quick").ok);  // would hang if the slow task held the only thread
  // Comes after quick has answered, so slow cannot have finished while quick ran. Without it the
  // slow body would wait for good and the get below would never return.
  release.set_value();
  EXPECT_TRUE(slow_answer.get_future().get().ok);
}

}  // namespace
