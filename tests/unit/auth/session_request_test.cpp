#include <gtest/gtest.h>

#include "auth/api.hpp"
#include "fakes/http_fake.hpp"

using testing_support::FakeRequest;
using testing_support::HttpFake;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

struct SessionCase {
  const char* name;
  testing_support::FakeReply reply;
  std::optional<int> status;  // nullopt: a failure with `text`
  std::string text;           // the failure, or the record's `error`
  bool allowed = false;
};

TEST(FetchMcSession, AnswersByStatusAndBody) {
  const SessionCase cases[] = {
      {"empty object", json_reply("{}"), 200, "", false},
      {"record", json_reply(R"({"allowed":true,"nickname":"Steve","skip":[1]})"), 200, "", true},
      {"empty 200 body", status_reply(200, ""), std::nullopt,
       "Некорректный ответ сервера авторизации (200): parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"401 with an error text", json_reply(R"({"error":"Токен отозван"})", 401), 401, "Токен отозван"},
      {"401 plain text", status_reply(401, "Unauthorized"), 401, "Сессия Varnholt истекла"},
      {"401 error is a number", json_reply(R"({"error":5})", 401), 401, "Сессия Varnholt истекла"},
      {"403 record passed on", json_reply(R"({"allowed":false,"error":"Нет доступа"})", 403), 403, "Нет доступа"},
      {"500 record is a failure", json_reply("{}", 500), std::nullopt,
       "Сервер авторизации временно недоступен (500 Internal Server Error)"},
      {"503 text is a failure", status_reply(503, "down"), std::nullopt,
       "Сервер авторизации временно недоступен (503 Service Unavailable)"},
      {"allowed null rejected", json_reply(R"({"allowed":null})"), std::nullopt,
       "Некорректный ответ сервера авторизации (200): invalid type: null, expected a boolean"},
      {"nickname twice rejected", json_reply(R"({"nickname":"a","nickname":"b"})"), std::nullopt,
       "Некорректный ответ сервера авторизации (200): duplicate field `nickname`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpFake fake;
    fake.on("/api/launcher/session", [&](const FakeRequest&) { return c.reply; });
    auto r = auth::fetch_mc_session(fake.base_url() + "///", "tok-1");
    ASSERT_EQ(fake.count("/api/launcher/session"), 1u);
    auto req = fake.requests_to("/api/launcher/session")[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("authorization"), "Bearer tok-1");
    if (!c.status) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.text);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->first, *c.status);
    EXPECT_EQ(r->second.allowed, c.allowed);
    EXPECT_EQ(r->second.error.value_or(""), c.text);
  }
}

TEST(FetchMcSession, SendFailureNamesTheTrimmedAddress) {
  std::string base;
  {
    HttpFake gone;
    base = gone.base_url();
  }
  auto r = auth::fetch_mc_session(base + "///", "tok");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Не удалось связаться с сервером авторизации (" + base + "): ")) << r.error();
}

TEST(FetchMcSession, RefusesToSendTheTokenInTheClear) {
  auto r = auth::fetch_mc_session("http://brightmoor.example", "secret-token");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Небезопасный адрес сервера авторизации (http://brightmoor.example/api/launcher/session): данные входа "
            "Varnholt передаются только по https");
  EXPECT_EQ(r.error().find("secret-token"), std::string::npos);
}

TEST(FetchMcSession, BearerDoesNotFollowARedirectToAnotherHost) {
  HttpFake other;
  other.on("/api/launcher/session", [](const FakeRequest&) { return json_reply(R"({"allowed":true})"); });
  HttpFake first;
  first.on("/api/launcher/session",
           [&](const FakeRequest&) { return testing_support::redirect_reply(other.url("/api/launcher/session"), 307); });
  auto r = auth::fetch_mc_session(first.base_url(), "secret-token");
  ASSERT_EQ(other.count("/api/launcher/session"), 1u);
  EXPECT_FALSE(other.requests_to("/api/launcher/session")[0].header("authorization").has_value());
  EXPECT_EQ(first.requests_to("/api/launcher/session")[0].header("authorization"), "Bearer secret-token");
}

}  // namespace
