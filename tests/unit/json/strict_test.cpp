/*
 * Pins down how the JSON helpers parse, convert, read and write. Parsed documents feed the typed
 * readers and to_value, and those report failure through their result instead of converting
 * loosely. The distinction to keep in mind is between a document, which preserves key order and
 * duplicates, and a plain value, which does neither.
 */
#include <gtest/gtest.h>

#include "json/strict.hpp"

namespace {

TEST(StrictJson, RefusesWhatIsNotExactlyOneValue) {
  // A byte order mark, trailing text, a second value, empty input and trailing commas are all
  // refused; whitespace around a single value, as in the next list, is allowed.
  for (std::string_view text : {"\xEF\xBB\xBF{}", "{} x", "{}{}", "", "   ", "{\"a\":1,}", "{'a':1}", "[1,]"}) {
    EXPECT_FALSE(json::parse_document(text)) << text;
  }
  for (std::string_view text : {"{}", " \t\r\n{} \n", "[]", "null", "\"x\""}) {
    EXPECT_TRUE(json::parse_document(text)) << text;
  }
}

TEST(StrictJson, RefusesNestingDeeperThanItCanWalk) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json::parse_document(nested(128)));
  // The depth must be refused with an ordinary error before recursion can exhaust the stack. 128
  // levels still parse.
  auto deep = json::parse_value("{\"stats\":" + nested(100000) + "}");
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("recursion limit"), std::string::npos) << deep.error();
}

TEST(StrictJson, DocumentKeepsRepeatedKeysAndValueKeepsTheLast) {
  auto doc = json::parse_document(R"({"b":1,"a":{"x":1,"x":2},"b":3})");
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  // A plain value sorts its keys and lets the last repeated one win, at every depth.
  EXPECT_EQ(json::dump_compact(json::to_value(*doc)), R"({"a":{"x":2},"b":3})");
}

TEST(StrictJson, IntegerReadersCheckKindAndRange) {
  struct Case {
    const char* text;
    bool u16, u32, u64, i64;
  };
  // Values sit on both sides of each limit: 65535 fits u16 and 65536 does not. 25565.0 and 1e3 are
  // whole numbers in value but floats in notation, so no integer reader takes them.
  const Case cases[] = {
      {"0", true, true, true, true},
      {"65535", true, true, true, true},
      {"65536", false, true, true, true},
      {"4294967295", false, true, true, true},
      {"4294967296", false, false, true, true},
      {"-1", false, false, false, true},
      {"-9223372036854775808", false, false, false, true},
      {"9223372036854775808", false, false, true, false},
      {"18446744073709551615", false, false, true, false},
      {"18446744073709551616", false, false, false, false},  // beyond u64: a float to the parser
      {"4096.5", false, false, false, false},
      {"25565.0", false, false, false, false},
      {"1e3", false, false, false, false},
      {"\"5\"", false, false, false, false},
      {"null", false, false, false, false},
  };
  for (const auto& c : cases) {
    auto v = json::parse_document(c.text);
    // Parsing succeeds even for the number beyond u64, so the refusals below come from the
    // readers.
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(json::read_u16(*v).has_value(), c.u16) << c.text;
    EXPECT_EQ(json::read_u32(*v).has_value(), c.u32) << c.text;
    EXPECT_EQ(json::read_u64(*v).has_value(), c.u64) << c.text;
    EXPECT_EQ(json::read_i64(*v).has_value(), c.i64) << c.text;
  }
}

TEST(StrictJson, MessagesNameWhatWasWrong) {
  auto v = json::parse_document(R"({"a":1})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::read_string(*v).error(), "invalid type: map, expected a string");
  EXPECT_EQ(json::read_bool(*json::parse_document("\"yes\"")).error(),
            "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(json::read_u32(*json::parse_document("-1")).error(), "invalid value: integer `-1`, expected u32");
}

TEST(StrictJson, WritingNeverThrowsOnBadText) {
  // 0xFF cannot occur in UTF-8; the writer replaces it with U+FFFD, the bytes EF BF BD, and keeps
  // the letters around it.
  json::Doc d = std::string("a\xFFz");
  EXPECT_EQ(json::dump_compact(d), "\"a\xEF\xBF\xBDz\"");
  // Quote, backslash and control character are escaped, while the slash and é are written
  // unchanged.
  EXPECT_EQ(json::dump_compact(json::Doc("\"\\\x01/é")), R"("\"\\\u0001/é")");
}

}  // namespace
