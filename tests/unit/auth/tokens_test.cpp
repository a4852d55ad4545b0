/*
 * Feeds a table of JSON answers to auth::parse_auth_tokens and compares each outcome with the
 * values its row expects. A row without an access token expects the fixed error text. In the other
 * rows a missing or ill-typed refresh token or expiry just leaves that value empty and the parse
 * still succeeds.
 */
#include <gtest/gtest.h>

#include "auth/tokens.hpp"

namespace {

struct TokenCase {
  const char* name;
  const char* answer;
  std::optional<std::string> access;  // nullopt: the reading fails
  std::optional<std::string> refresh;
  std::optional<std::int64_t> expires;
};

TEST(ParseAuthTokens, ReadsTheTokenAnswerByItsRules) {
  // In these rows {} and std::nullopt both give an empty optional. The expiry 18446744073709551615
  // is 2^64-1, above the signed 64-bit maximum of 9223372036854775807, so it comes back empty
  // while the token "a" is kept.
  const TokenCase cases[] = {
      {"plain", R"({"access_token":{"token":"a","expires_at":1700000000},"refresh_token":{"token":"r"}})", "a", "r",
       1700000000},
      {"wrapped in data", R"({"data":{"access_token":{"token":"a","expires_at":5},"refresh_token":{"token":"r"}}})", "a",
       "r", 5},
      {"data not an object", R"({"data":"x","access_token":{"token":"a"}})", std::nullopt, {}, {}},
      {"no refresh token", R"({"access_token":{"token":"a"}})", "a", std::nullopt, std::nullopt},
      {"refresh token not an object", R"({"access_token":{"token":"a"},"refresh_token":"r"})", "a", std::nullopt, {}},
      {"fractional expiry", R"({"access_token":{"token":"a","expires_at":1.5}})", "a", {}, std::nullopt},
      {"string expiry", R"({"access_token":{"token":"a","expires_at":"1700000000"}})", "a", {}, std::nullopt},
      {"negative expiry", R"({"access_token":{"token":"a","expires_at":-7}})", "a", {}, -7},
      {"expiry beyond i64", R"({"access_token":{"token":"a","expires_at":18446744073709551615}})", "a", {}, std::nullopt},
      {"token not a string", R"({"access_token":{"token":5}})", std::nullopt, {}, {}},
      {"access_token a string", R"({"access_token":"a"})", std::nullopt, {}, {}},
      {"not an object", R"([1,2])", std::nullopt, {}, {}},
      {"other members ignored", R"({"x":[1],"access_token":{"token":"a","y":{}}})", "a", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = auth::parse_auth_tokens(json::Value::parse(c.answer));
    // The error is checked here and the loop moves on, since the checks below dereference a result
    // that a failed parse does not hold.
    if (!c.access) {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error(), "Сервер Varnholt не вернул access_token");
      continue;
    }
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->access_token, c.access);
    EXPECT_EQ(t->refresh_token, c.refresh);
    EXPECT_EQ(t->access_expires_at, c.expires);
  }
}

}  // namespace
