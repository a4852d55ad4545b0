/*
 * Runs real children through run_capture and checks both ends of starting one: an argument list
 * holding a NUL is refused with an error that says where it is, and a signal ignored in the parent
 * is back at its default action in the child.
 */
#include "platform/process.hpp"

#include <csignal>

#include <gtest/gtest.h>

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

}  // namespace
