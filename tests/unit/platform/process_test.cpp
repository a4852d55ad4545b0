#include "platform/process.hpp"

#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/executable.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(ChildProcess, AnArgumentWithANulIsRefusedAndNamedByItsOption) {
  // The length is given because a string built from the literal alone would stop at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  };
  const Case cases[] = {
      {{"/bin/echo" + nul + "x", "a"}, "the program's path holds a NUL character"},
      {{"java", "--username", "Te" + nul + "st"}, "the value of --username holds a NUL character"},
      {{"java", "-Dx=a" + nul}, "argument 1 holds a NUL character"},
  };
  for (const auto& c : cases) {
    auto r = platform::run_capture(c.argv);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(platform::check_child_arguments({"java", "--username", "Test"}));
}

// The launcher ignores SIGXFSZ for itself; a child must not inherit that.
TEST(ChildProcess, GetsTheDefaultActionOfTheSignalsTheLauncherIgnores) {
  auto old = std::signal(SIGXFSZ, SIG_IGN);
  auto r = platform::run_capture({"sh", "-c", "grep '^SigIgn:' /proc/self/status"});
  // Restored before the assertions: a failed ASSERT returns at once and would leave the signal
  // ignored for later tests.
  std::signal(SIGXFSZ, old);
  ASSERT_TRUE(r) << r.error();
  // The kernel prints the mask in hex with signal n at bit n - 1, hence the shift.
  const auto mask = std::stoull(r->out.substr(r->out.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << r->out;
}

// The restart after an update: the new executable runs with the launcher's arguments, and a restart that cannot
// run it says why on standard error and ends with a failure status, never silently with 0.
TEST(Restart, RunsTheProgramOrSaysWhyAndFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::TempDir dir;
  const auto script = dir / "varnholt-launcher";
  testing_support::write_text(script, "#!/bin/sh\n[ \"$1\" = again ] && exit 7\nexit 9\n");
  ::chmod(script.c_str(), 0755);
  const auto no_format = dir / "no-format";
  testing_support::write_text(no_format, "\x7f" "ELF but not really");
  ::chmod(no_format.c_str(), 0755);
  std::string name = "varnholt-launcher", again = "again";
  char* argv[] = {name.data(), again.data(), nullptr};

  EXPECT_EXIT(platform::restart_as(script, argv), testing::ExitedWithCode(7), "");
  // The child of a death test runs the test again, in a folder of its own: the regex names the file only.
  struct Case {
    const char* name;
    const char* said;
  };
  const Case cases[] = {
      {"missing", "No such file or directory"},
      {"no-format", "Exec format error"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(platform::restart_as(dir / c.name, argv), testing::ExitedWithCode(1),
                fmt::format("^varnholt-launcher: the update is installed, but the restart failed: cannot run "
                            "/[^ ]+/{}: {} \\(os error [0-9]+\\)\n$",
                            c.name, c.said))
        << c.name;
  }
}

}  // namespace
