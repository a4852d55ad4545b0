/*
 * Checks the writer of the default server list in two ways: against fixed bytes, and through a
 * separate Python reader whose JSON output is compared with an expected tree. The second way
 * catches a mistake that the writer's own code could not reveal. The string encoding is also
 * tested alone, and the error cases show that a refused write leaves an existing file as it was.
 */
#include "minecraft/options/servers_dat.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "json/strict.hpp"
#include "minecraft/options/nbt.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace mc = minecraft;
using testing_support::read_text;
using testing_support::TempDir;

namespace {

// The file as the independent reader next to this test sees it.
json::Value read_with_python(const std::filesystem::path& file) {
  // The script is found through __FILE__, so the source tree must still be at the path used for
  // compiling, and python3 must be on the search path.
  auto script = std::filesystem::path(__FILE__).parent_path() / "read_nbt.py";
  auto out = platform::run_capture({"python3", script.string(), file.string()});
  EXPECT_TRUE(out) << (out ? "" : out.error());
  // The failure is already recorded; returning an empty value avoids reading the output of a
  // process that never ran.
  if (!out) return {};
  EXPECT_EQ(out->exit_code, 0) << out->err;
  auto v = json::parse_value(out->out);
  EXPECT_TRUE(v) << out->out;
  return v ? *v : json::Value{};
}

// The strings are the ordinary ones, before encoding, so a match means that the reader could undo
// the writer's encoding.
json::Value expected_list(std::string_view name, std::string_view ip) {
  return json::Value{{"name", ""},
                     {"value",
                      {{"servers",
                        {{"list_of", 10},
                         {"items", json::Value::array({{{"name", name}, {"ip", ip}, {"acceptTextures", 1}}})}}}}}};
}

}  // namespace

TEST(ServersDat, ExactBytesOfTheExample) {
  TempDir t;
  auto p = t / "servers.dat";
  ASSERT_TRUE(mc::write_default_servers_dat(p, "Test", "localhost"));
  const unsigned char expected[] = {
      0x0a, 0x00, 0x00, 0x09, 0x00, 0x07, 's',  'e',  'r',  'v',  'e',  'r',  's',  0x0a, 0x00, 0x00, 0x00,
      0x01, 0x08, 0x00, 0x04, 'n',  'a',  'm',  'e',  0x00, 0x04, 'T',  'e',  's',  't',  0x08, 0x00, 0x02,
      'i',  'p',  0x00, 0x09, 'l',  'o',  'c',  'a',  'l',  'h',  'o',  's',  't',  0x01, 0x00, 0x0e, 'a',
      'c',  'c',  'e',  'p',  't',  'T',  'e',  'x',  't',  'u',  'r',  'e',  's',  0x01, 0x00, 0x00};
  // The length is passed explicitly because the data contains zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(read_text(p), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
  EXPECT_EQ(read_with_python(p), expected_list("Test", "localhost"));
}

TEST(ServersDat, IndependentReaderSeesTheEntry) {
  struct Case {
    std::string name, ip;
  };
  // The last name also gives its length, 3 + 1 + 6 = 10, or the string would stop at the zero
  // byte.
  for (const auto& c : std::vector<Case>{
           {"Varnholt Brightmoor #1", "mc.example:25566"},
           {"Сервер Брайтмур", "127.0.0.1"},
           // Outside the BMP: the game's reader wants surrogates, not 4-byte UTF-8.
           {"Brightmoor \xF0\x9F\x8C\x99", "mc.example"},
           {std::string("nul\0inside", 10), "h"},
       }) {
    TempDir t;
    auto p = t / "servers.dat";
    ASSERT_TRUE(mc::write_default_servers_dat(p, c.name, c.ip));
    EXPECT_EQ(read_with_python(p), expected_list(c.name, c.ip)) << c.name;
  }
}

TEST(ServersDat, ModifiedUtf8) {
  EXPECT_EQ(mc::nbt::modified_utf8("abc"), "abc");
  EXPECT_EQ(mc::nbt::modified_utf8(std::string_view("\0", 1)), "\xC0\x80");
  // U+1F319 minus 0x10000 is 0xF319. Its upper bits give the surrogate D83C and its lower ten
  // DF19, each then written as three bytes: ED A0 BC and ED BC 99.
  EXPECT_EQ(mc::nbt::modified_utf8("\xF0\x9F\x8C\x99"), "\xED\xA0\xBC\xED\xBC\x99");
  // A byte that is not valid UTF-8 turns into the replacement character U+FFFD and is not an
  // error.
  EXPECT_EQ(mc::nbt::modified_utf8("\xFF"), "\xEF\xBF\xBD");
}

TEST(ServersDat, Errors) {
  TempDir t;
  // The writer does not create the parent folder; that is up to the caller.
  auto r = mc::write_default_servers_dat(t / "missing-folder/servers.dat", "n", "h");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to write servers.dat: ")) << r.error();

  // A length the 16-bit field cannot hold is refused, and an existing list stays as it was.
  testing_support::write_text(t / "servers.dat", "old");
  r = mc::write_default_servers_dat(t / "servers.dat", std::string(65536, 'x'), "h");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to write servers.dat: ")) << r.error();
  EXPECT_EQ(read_text(t / "servers.dat"), "old");
  // 65535 is the largest value of 16 bits, and each x encodes to one byte, so this name just fits.
  EXPECT_TRUE(mc::write_default_servers_dat(t / "servers.dat", std::string(65535, 'x'), "h"));
}
