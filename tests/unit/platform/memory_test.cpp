/*
 * Checks how the machine's memory is found and turned into a recommended amount. The parsers for
 * the two systems' texts are tested directly, then detection as a whole, for macOS with a script
 * in place of the real tool. Text that cannot be parsed gives no value, and detection on macOS
 * then falls back to 16384 MB.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/memory.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(MemoryProbe, SysctlOutput) {
  // The limit is 2^64 - 1, and one more is refused instead of wrapping round. A plus sign is
  // allowed, a minus is not. The Unicode case is split into two literals because the digits after
  // A0 would otherwise be read as part of the escape.
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"17179869184\n", 17179869184ull},
      {"8589934592", 8589934592ull},
      {" +34359738368 ", 34359738368ull},
      {"\xC2\xA0" "34359738368\xE2\x80\x83", 34359738368ull},  // Unicode spaces around
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12 34", std::nullopt},
      {"123\xFF", std::nullopt},  // not UTF-8
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(platform::parse_sysctl_memsize(text), want) << text;
}

TEST(MemoryProbe, ProcMeminfo) {
  // The line is found by its label and not by its place, and the kB count times 1024 gives bytes.
  EXPECT_EQ(platform::parse_proc_meminfo("MemFree:  1 kB\nMemTotal:       24680656 kB\n"), 24680656ull * 1024);
  EXPECT_EQ(platform::parse_proc_meminfo("MemTotal: 16 kB"), 16ull * 1024);
  EXPECT_EQ(platform::parse_proc_meminfo("MemFree: 1 kB\n"), std::nullopt);
  EXPECT_EQ(platform::parse_proc_meminfo("MemTotal: lots\n"), std::nullopt);
  // The real file of this machine reads.
  EXPECT_GT(platform::detect_total_memory_mb(platform::TargetOs::Linux), 0u);
}

TEST(MemoryProbe, Recommendation) {
  // The steps lie at 7000, 14000 and 24000 MB, each tested with its own value and the one just
  // below.
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {0, 3072},     {6999, 3072},  {7000, 4096},  {13999, 4096}, {14000, 5120},
      {16384, 5120}, {23999, 5120}, {24000, 6144}, {32768, 6144},
  };
  for (const auto& [total, want] : cases) EXPECT_EQ(platform::recommended_ram_mb(total), want) << total;
}

// The macOS branch runs `sysctl` from PATH; a stand-in script shows how its output and status are taken.
class SysctlOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv may give null, which must not reach std::string. The value is copied, since the next
    // line changes the variable it points into.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Replaces PATH instead of adding to it, so a real sysctl on this machine cannot be found.
    setenv("PATH", dir_.path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }
  // Writes the tool anew on each call, so a test can change its behaviour halfway.
  void script(const std::string& body) {
    auto p = dir_ / "sysctl";
    testing_support::write_text(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
  }
  testing_support::TempDir dir_;
  std::string old_path_;
};

TEST_F(SysctlOnPath, MissingToolGivesTheFallback) {
  EXPECT_EQ(platform::detect_total_memory_mb(platform::TargetOs::MacOs), 16384u);
}

TEST_F(SysctlOnPath, OutputDecidesWhateverTheStatus) {
  // Other arguments end the script without output, so the right result also proves the call.
  // 8589934592 / 1048576 = 8192 MB, in spite of the text on stderr and the exit status 1.
  script("[ \"$1 $2\" = \"-n hw.memsize\" ] || exit 3\necho 8589934592\necho noise >&2\nexit 1");
  EXPECT_EQ(platform::detect_total_memory_mb(platform::TargetOs::MacOs), 8192u);
  script("echo garbage");
  EXPECT_EQ(platform::detect_total_memory_mb(platform::TargetOs::MacOs), 16384u);
}

}  // namespace
