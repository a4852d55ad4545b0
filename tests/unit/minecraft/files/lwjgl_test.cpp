/*
 * Tests the rebuilding of a jar with one class swapped, and the launch step that puts the rebuilt
 * jar on the class path. Source jars are made, and results read back as JSON, by a Python script
 * in a separate process, so the code under test does not judge its own output. Each test works in
 * its own temporary folder. The launch test carries one folder through all its steps, so their
 * order matters.
 */
#include "minecraft/files/lwjgl.hpp"

#include <gtest/gtest.h>

#include "json/strict.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace mc = minecraft;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Only "inspect" yields parsed output; "make" and a run that could not start return a default
// value. The script is found beside this source through __FILE__, so the source tree and python3
// must be present when the tests run.
json::Value zip_tool(std::string_view command, const fs::path& jar) {
  auto script = fs::path(__FILE__).parent_path() / "zip_tool.py";
  auto out = platform::run_capture({"python3", script.string(), std::string(command), jar.string()});
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(out && out->exit_code == 0) << (out ? out->err : out.error());
  if (!out || command != "inspect") return {};
  auto v = json::parse_value(out->out);
  EXPECT_TRUE(v);
  return v ? *v : json::Value{};
}

// A small stand-in for the fixed class: a class-file header of version 49 and a few bytes.
const std::string kFixedClass = std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x31", 8) + "fixed display class";

// Reads bytes as unsigned, since a signed char from 0x80 up would give a negative index. 0xCA
// becomes "ca".
std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST(Lwjgl, RepackSwapsTheClassAndNormalisesEveryEntry) {
  TempDir t;
  zip_tool("make", t / "lwjgl-2.9.1.jar");
  auto target = t / "tools/lwjgl-2.9.1-macos.jar";
  // A missing target folder is an error for the repack, so it has to exist beforehand.
  fs::create_directories(target.parent_path());
  auto r = mc::repack_lwjgl_jar(t / "lwjgl-2.9.1.jar", target, kFixedClass);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(t / "tools/lwjgl-2.9.1-macos.jar.tmp"));

  auto before = zip_tool("inspect", t / "lwjgl-2.9.1.jar");
  auto after = zip_tool("inspect", target);
  EXPECT_EQ(after["comment"], "");
  // Must stop the test on a mismatch, as the loop uses one index for both lists.
  ASSERT_EQ(after["entries"].size(), before["entries"].size());
  for (std::size_t i = 0; i < after["entries"].size(); ++i) {
    const auto& a = after["entries"][i];
    const auto& b = before["entries"][i];
    const std::string name = a["name"];
    EXPECT_EQ(name, b["name"]) << "order changed";
    // 1980-01-01 is the earliest date a ZIP entry can hold; a fixed date keeps the time of the
    // build out of the jar.
    EXPECT_EQ(a["date"], json::Value::array({1980, 1, 1, 0, 0, 0})) << name;
    EXPECT_EQ(a["extra"], "") << name;
    EXPECT_EQ(a["comment"], "") << name;
    // A trailing slash marks a folder entry. Its mode carries the directory type bits, and there
    // is no content to compare.
    if (name.ends_with('/')) {
      EXPECT_EQ(a["method"], "stored") << name;
      EXPECT_EQ(a["mode"], "0o40755") << name;
    } else {
      EXPECT_EQ(a["method"], "deflated") << name;
      EXPECT_EQ(a["mode"], "0o100644") << name;
      // Just one entry may differ from the source jar; the rest must keep their bytes.
      const auto& want = name == mc::kMacosDisplayEntry ? json::Value(hex(kFixedClass)) : b["content"];
      EXPECT_EQ(a["content"], want) << name;
    }
  }
}

TEST(Lwjgl, RepackErrorsLeaveNoTarget) {
  TempDir t;
  auto target = t / "lwjgl-2.9.1-macos.jar";
  auto r = mc::repack_lwjgl_jar(t / "missing.jar", target, kFixedClass);
  ASSERT_FALSE(r);
  // The text names lwjgl-2.9.1.jar although the path given was missing.jar, so the name in it is
  // fixed.
  EXPECT_TRUE(r.error().starts_with("Не удалось открыть lwjgl-2.9.1.jar: ")) << r.error();

  write_text(t / "lwjgl-2.9.1.jar", "this is not a zip archive");
  r = mc::repack_lwjgl_jar(t / "lwjgl-2.9.1.jar", target, kFixedClass);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось прочитать lwjgl-2.9.1.jar: ")) << r.error();
  EXPECT_FALSE(fs::exists(target));

  zip_tool("make", t / "good.jar");
  // The source is a good jar here, which leaves the absent folder as the cause of the failure.
  r = mc::repack_lwjgl_jar(t / "good.jar", t / "no-such-folder/lwjgl-2.9.1-macos.jar", kFixedClass);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось создать lwjgl-2.9.1-macos.jar: ")) << r.error();
}

TEST(Lwjgl, LaunchStepOnMacOsOnly) {
  TempDir g;
  fs::create_directories(g / "libraries/org/lwjgl/lwjgl/2.9.1");
  zip_tool("make", g / "libraries/org/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar");
  const std::vector<fs::path> original = {g / "libraries/a.jar", g / "libraries/org/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar",
                                          g / "libraries/b.jar"};
  auto patched = g / "tools/lwjgl-2.9.1-macos.jar";

  // Linux, and a macOS build without a fixed class, keep the library jar and build nothing.
  for (auto [os, cls] : {std::pair{platform::TargetOs::Linux, std::string_view(kFixedClass)},
                         std::pair{platform::TargetOs::MacOs, std::string_view()}}) {
    // The step edits the list in place, so each round starts from a fresh copy.
    auto cp = original;
    ASSERT_TRUE(mc::apply_lwjgl_macos_fix(os, g.path(), cp, cls));
    EXPECT_EQ(cp, original);
    EXPECT_FALSE(fs::exists(patched));
  }

  auto cp = original;
  ASSERT_TRUE(mc::apply_lwjgl_macos_fix(platform::TargetOs::MacOs, g.path(), cp, kFixedClass));
  EXPECT_EQ(cp[1], patched);
  EXPECT_EQ(cp[0], original[0]);
  ASSERT_TRUE(fs::exists(patched));

  // Built once: an existing target is used whatever it holds.
  write_text(patched, "kept as it is");
  cp = original;
  ASSERT_TRUE(mc::apply_lwjgl_macos_fix(platform::TargetOs::MacOs, g.path(), cp, kFixedClass));
  EXPECT_EQ(cp[1], patched);
  EXPECT_EQ(read_text(patched), "kept as it is");

  // A library jar that is not a ZIP ends the launch with the reading error and leaves no target.
  fs::remove(patched);
  // The patched jar had to be removed first; an existing one would be used and this broken jar
  // would not cause an error.
  write_text(original[1], "broken");
  cp = original;
  auto r = mc::apply_lwjgl_macos_fix(platform::TargetOs::MacOs, g.path(), cp, kFixedClass);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось прочитать lwjgl-2.9.1.jar: ")) << r.error();
  EXPECT_FALSE(fs::exists(patched));
}
