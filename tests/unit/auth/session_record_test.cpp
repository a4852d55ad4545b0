/*
 * Checks how a launcher session record is read from JSON and written back. A table feeds texts to
 * parse_session, compares session_compact's output with a record built from kEmptyRecord, then
 * parses that output again and expects an equal record. A second test checks that expired_session
 * sets just the error member.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "auth/session_record.hpp"

namespace {

// Expected records are this text with at most one value swapped, so it fixes the member order and
// the rule that absent members are written as null, with allowed as false.
constexpr const char* kEmptyRecord =
    R"({"allowed":false,"userId":null,"emailMasked":null,"needsNickname":null,"nickname":null,"uuid":null,)"
    R"("tier":null,"skinUrl":null,"skinModel":null,"capeUrl":null,"playtimeSeconds":null,"lastSeenAt":null,)"
    R"("joins":null,"stats":null,"mapUrl":null,"yggdrasilUrl":null,"yggdrasilAccessToken":null,)"
    R"("yggdrasilClientToken":null,"serverHost":null,"serverPort":null,"serverName":null,"error":null})";

TEST(SessionRecord, ReadsAndWritesBackCompactly) {
  struct Case {
    const char* in;
    std::string out;  // the written record, or "" when it must be refused
  };
  auto with = [](std::string_view key, std::string_view value) {
    std::string s = kEmptyRecord;
    auto pos = s.find(fmt::format("\"{}\":", key));
    // Skips the two quotes and the colon: for allowed, 7 + 3 = 10 characters from the opening
    // quote. The old value ends at the next comma or brace, which works because the template holds
    // nothing but false and null.
    auto start = pos + key.size() + 3;
    auto end = s.find_first_of(",}", start);
    return s.replace(start, end - start, value);
  };
  const Case cases[] = {
      {"{}", kEmptyRecord},
      {"[]", kEmptyRecord},
      {"[true]", with("allowed", "true")},
      {R"({"allowed":true,"junk":[1,{"a":[2]}]})", with("allowed", "true")},
      {R"({"allowed":null})", ""},
      {R"({"serverPort":25565})", with("serverPort", "25565")},
      {R"({"serverPort":65536})", ""},
      {R"({"serverPort":-1})", ""},
      {R"({"serverPort":25565.0})", ""},
      {R"({"joins":4294967296})", ""},
      {R"({"playtimeSeconds":0})", with("playtimeSeconds", "0")},
      {R"({"playtimeSeconds":-1})", ""},
      {R"({"userId":-5})", with("userId", "-5")},
      {R"({"stats":null})", kEmptyRecord},
      {R"({"stats":{"z":1,"a":{"y":1,"b":2},"z":3}})", with("stats", R"({"a":{"b":2,"y":1},"z":3})")},
      {R"({"stats":[3, 1 ,{"b":1}]})", with("stats", R"([3,1,{"b":1}])")},
      {R"({"stats":"text"})", with("stats", R"("text")")},
      {R"({"nickname":"a","nickname":"b"})", ""},
      {R"({"nickname":5})", ""},
      {R"({"needsNickname":"yes"})", ""},
      {R"({"nickname":"Ж\"\\"})", with("nickname", R"("Ж\"\\")")},
      {R"({} x)", ""},
      {"null", ""},
      {"\"text\"", ""},
      {"[true,1,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1]",
       ""},
  };
  for (const auto& c : cases) {
    auto r = auth::parse_session(c.in);
    if (c.out.empty()) {
      EXPECT_FALSE(r) << c.in;
      continue;
    }
    // ASSERT leaves the test before *r is read on a refused record.
    ASSERT_TRUE(r) << c.in << ": " << r.error();
    EXPECT_EQ(auth::session_compact(*r), c.out) << c.in;
    // What is written reads back to the same record.
    EXPECT_EQ(auth::parse_session(auth::session_compact(*r)), *r) << c.in;
  }
}

TEST(SessionRecord, ExpiredRecordCarriesOnlyTheMessage) {
  auto s = auth::expired_session("Сессия Varnholt истекла");
  std::string expected = kEmptyRecord;
  // The 12 characters replaced are the quoted name, the colon and null: 7 + 1 + 4.
  expected.replace(expected.find("\"error\":null"), 12, "\"error\":\"Сессия Varnholt истекла\"");
  EXPECT_EQ(auth::session_compact(s), expected);
}

}  // namespace
