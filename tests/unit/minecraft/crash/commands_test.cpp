/*
 * Calls the crash and log commands through a harness with a temporary game folder and a recording
 * shell. The commands look at the disk when called, so tests change files between calls on one
 * context and then check the returned text or the last path opened. Failures come back as
 * messages, including when the state lock is poisoned.
 */
#include <gtest/gtest.h>

#include "app/command_bodies.hpp"
#include "support/command_harness.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandHarness;
using testing_support::write_text;

TEST(CrashCommands, CrashTailAfterOutOfMemory) {
  CommandHarness h;
  // The limit feeds the hint: 6144 MB is 6 GB, and the advice is one more, 7 GB.
  h.edit_settings([](auto& s) { s.ram_mb = 6144; });
  write_text(h.game() / "crash-reports/crash-2026-12-21_14.02.17-client.txt",
             "---- Minecraft Crash Report ----\nDescription: Unexpected error\n\n"
             "java.lang.OutOfMemoryError: Java heap space\n\tat java.util.Arrays.copyOf(Arrays.java:3236)\n");
  auto ctx = h.context();
  auto r = commands::get_crash_tail(ctx);
  ASSERT_TRUE(r) << r.error();
  auto doc = *json::parse_document(*r);
  EXPECT_EQ(doc["source"], "crash-reports/crash-2026-12-21_14.02.17-client.txt");
  EXPECT_EQ(doc["actionKind"], "increase_ram");
  EXPECT_EQ(doc["culprit"], "OutOfMemoryError");
  EXPECT_NE(doc["hint"].get<std::string>().find("лимит 6144 МБ. Увеличьте ОЗУ до 7 ГБ"), std::string::npos);
  // Same text as the report except for its final newline, which the tail drops.
  EXPECT_EQ(doc["tail"],
            "---- Minecraft Crash Report ----\nDescription: Unexpected error\n\n"
            "java.lang.OutOfMemoryError: Java heap space\n\tat java.util.Arrays.copyOf(Arrays.java:3236)");
}

TEST(CrashCommands, OpenLatestLog) {
  CommandHarness h;
  auto ctx = h.context();
  EXPECT_EQ(commands::open_latest_log(ctx).error(), "Файл logs/latest.log ещё не создан — сначала запустите игру");
  // The missing file is noticed before the shell is called, so nothing is opened.
  EXPECT_TRUE(h.shell.calls_of("open").empty());
  write_text(h.game() / "logs/latest.log", "x\n");
  // Success without a result is the JSON text null, not an empty string.
  EXPECT_EQ(commands::open_latest_log(ctx), "null");
  ASSERT_EQ(h.shell.calls_of("open").size(), 1u);
  EXPECT_EQ(h.shell.calls_of("open")[0].data, (h.game() / "logs/latest.log").string());
  h.shell.open_error = "xdg-open exited with 4";
  EXPECT_EQ(commands::open_latest_log(ctx).error(), "Не удалось открыть лог: xdg-open exited with 4");
}

TEST(CrashCommands, OpenCrashReportsDirFallsBack) {
  CommandHarness h;
  auto ctx = h.context();
  // Reads the latest call, since the shell's record grows through the test; at least one open must
  // have happened.
  auto last_open = [&] { return h.shell.calls_of("open").back().data; };
  // The steps walk the preference order from the bottom: the game folder when nothing else exists,
  // then logs, then crash-reports.
  ASSERT_EQ(commands::open_crash_reports_dir(ctx), "null");
  EXPECT_EQ(last_open(), h.game().string());
  fs::create_directories(h.game() / "logs");
  ASSERT_EQ(commands::open_crash_reports_dir(ctx), "null");
  EXPECT_EQ(last_open(), (h.game() / "logs").string());
  // Existence is not enough: a plain file with the right name is passed over and logs is still
  // chosen.
  write_text(h.game() / "crash-reports", "a file, not a folder");
  ASSERT_EQ(commands::open_crash_reports_dir(ctx), "null");
  EXPECT_EQ(last_open(), (h.game() / "logs").string());
  fs::remove(h.game() / "crash-reports");
  fs::create_directories(h.game() / "crash-reports");
  ASSERT_EQ(commands::open_crash_reports_dir(ctx), "null");
  EXPECT_EQ(last_open(), (h.game() / "crash-reports").string());
  h.shell.open_error = "no opener";
  EXPECT_EQ(commands::open_crash_reports_dir(ctx).error(), "Не удалось открыть папку крашей: no opener");
  EXPECT_FALSE(fs::exists(h.game() / "logs/latest.log"));  // nothing is created
}

TEST(CrashCommands, PoisonedStateLock) {
  CommandHarness h;
  // Poisoned before any command runs, so each must report the lock error rather than look for
  // files, none of which exist here.
  h.poison();
  auto ctx = h.context();
  EXPECT_EQ(commands::get_crash_tail(ctx).error(), "State lock poisoned");
  EXPECT_EQ(commands::open_latest_log(ctx).error(), "State lock poisoned");
  EXPECT_EQ(commands::open_crash_reports_dir(ctx).error(), "State lock poisoned");
}

}  // namespace
