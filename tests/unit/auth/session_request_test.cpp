/*
 * Runs the launcher API calls against a fake HTTP server inside the test process and compares the
 * returned value or error text. The fetch and send tests register a reply for a path, make one
 * call and then inspect what the fake recorded, so both directions of the exchange are checked.
 * The outcome tests need no server: they hand a status and a body straight to the classifier. Most
 * cases sit in tables whose loops put the row into the failure output. Error texts are compared
 * literally, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include "auth/api.hpp"
#include "fakes/http_fake.hpp"

using testing_support::FakeRequest;
using testing_support::HttpFake;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

// A row takes one of two routes, chosen by `status`. Without a status the call must fail and only
// `text` is compared; with one the call must succeed, and the status, `allowed` and the record's
// `error` are compared.
struct SessionCase {
  const char* name;
  testing_support::FakeReply reply;
  std::optional<int> status;  // nullopt: a failure with `text`
  std::string text;           // the failure, or the record's `error`
  bool allowed = false;
};

TEST(FetchMcSession, AnswersByStatusAndBody) {
  // A 401 or 403 comes back as a result, a 500 or 503 as a failure even when its body is valid
  // JSON. A 401 keeps its own error only if that is a string: {"error":5} gives the
  // expired-session text. A 200 must parse strictly, so a null `allowed` or a repeated `nickname`
  // fails, while the unknown member `skip` is ignored.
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
    // A new fake for each row starts the request count at zero, which the check for exactly one
    // request relies on.
    HttpFake fake;
    fake.on("/api/launcher/session", [&](const FakeRequest&) { return c.reply; });
    // The three slashes must be trimmed before the path is appended, or the request would not
    // arrive under the path counted next.
    auto r = auth::fetch_mc_session(fake.base_url() + "///", "tok-1");
    // Fatal on purpose: the next line takes element 0 of the recorded requests.
    ASSERT_EQ(fake.count("/api/launcher/session"), 1u);
    auto req = fake.requests_to("/api/launcher/session")[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("authorization"), "Bearer tok-1");
    // A failed result holds no value, so these rows must leave the iteration before `r->first` is
    // read.
    if (!c.status) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.text);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->first, *c.status);
    EXPECT_EQ(r->second.allowed, c.allowed);
    // An absent `error` and an empty one both compare equal to "" here.
    EXPECT_EQ(r->second.error.value_or(""), c.text);
  }
}

TEST(FetchMcSession, SendFailureNamesTheTrimmedAddress) {
  std::string base = testing_support::unreachable_base();
  auto r = auth::fetch_mc_session(base + "///", "tok");
  ASSERT_FALSE(r);
  // Only the prefix is fixed, because the reason after the colon comes from the transport. The
  // address in it must be the one without the added slashes.
  EXPECT_TRUE(r.error().starts_with("Не удалось связаться с сервером авторизации (" + base + "): ")) << r.error();
}

TEST(LauncherApi, AHugeOrEndlessAnswerIsASendFailure) {
  // The cap has to hold for the unpacked size as well as for a body that has no end: the first
  // reply is small on the wire, the second never finishes.
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    HttpFake fake;
    // One prefix handler serves both the session path and the nickname path used below.
    fake.on_prefix("/api/launcher/", [&](const FakeRequest&) { return huge; });
    auto session = auth::fetch_mc_session(fake.base_url(), "tok");
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), "Не удалось связаться с сервером авторизации (" + fake.base_url() +
                                   "): the answer is larger than 1 MiB");
    // The cause is the same as for the session call, but the text in front of it now comes from
    // the request's own `send_error`.
    auto other = auth::send_with_token(fake.base_url(), "tok",
                                       {.path = "/api/launcher/nickname", .send_error = "Ошибка сохранения ника"});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "Ошибка сохранения ника: the answer is larger than 1 MiB");
  }
}

TEST(FetchMcSession, RefusesToSendTheTokenInTheClear) {
  // The fakes in the other tests use plain addresses and are accepted, so what is refused here is
  // this host over http. The exact text below shows that the address check failed the call, not a
  // connection attempt.
  auto r = auth::fetch_mc_session("http://brightmoor.example", "secret-token");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Небезопасный адрес сервера авторизации (http://brightmoor.example/api/launcher/session): данные входа "
            "Varnholt передаются только по https");
  EXPECT_EQ(r.error().find("secret-token"), std::string::npos);
}

TEST(FetchMcSession, BearerDoesNotFollowARedirectToAnotherHost) {
  // `other` is declared before `first` because the redirect handler of `first` refers to it;
  // destruction in reverse order keeps that reference valid.
  HttpFake other;
  other.on("/api/launcher/session", [](const FakeRequest&) { return json_reply(R"({"allowed":true})"); });
  HttpFake first;
  first.on("/api/launcher/session",
           [&](const FakeRequest&) { return testing_support::redirect_reply(other.url("/api/launcher/session"), 307); });
  auto r = auth::fetch_mc_session(first.base_url(), "secret-token");
  // Proves that the redirect was followed. Without a recorded request there would be no header to
  // look at in the next check.
  ASSERT_EQ(other.count("/api/launcher/session"), 1u);
  EXPECT_FALSE(other.requests_to("/api/launcher/session")[0].header("authorization").has_value());
  EXPECT_EQ(first.requests_to("/api/launcher/session")[0].header("authorization"), "Bearer secret-token");
}

}  // namespace

namespace {

struct OutcomeCase {
  const char* name;
  int status;
  const char* body;
  bool strict;  // a body that is not JSON fails without status
  bool empty_is_null;  // a DELETE's empty 2xx is a success
  auth::ApiOutcome<json::Value>::Form form;
  // Holds compact JSON for an Answered row and the message otherwise. A leading '*' means that
  // only the start is compared.
  std::string message_or_value;
};

TEST(JsonOutcome, TheStatusRuleOfTheLauncherApi) {
  using F = auth::ApiOutcome<json::Value>::Form;
  // The rows fix the precedence. A 401 wins over its body; then a string `error` is used, even an
  // empty one; any other `error` gives the caller's fallback text. An unreadable body is Refused
  // under 500 but a Failure under 200. An empty body becomes null only for a 2xx: with the same
  // flag, 204 is Answered and 404 is Refused.
  const OutcomeCase cases[] = {
      {"2xx value", 200, R"({"skinUrl":"u"})", false, false, F::Answered, R"({"skinUrl":"u"})"},
      {"2xx any JSON", 204, "[]", false, false, F::Answered, "[]"},
      {"401 whatever the body", 401, R"({"error":"x"})", false, false, F::Refused, "Сессия Varnholt истекла"},
      {"error member", 409, R"({"error":"Ник занят"})", false, false, F::Refused, "Ник занят"},
      {"empty error member", 400, R"({"error":""})", false, false, F::Refused, ""},
      {"error not a string", 400, R"({"error":5})", false, false, F::Refused, "Не удалось"},
      {"not JSON, lenient", 500, "<html>", false, false, F::Refused, "Некорректный ответ сервера"},
      // A proxy's page with a success status is no answer of the service.
      {"not JSON 2xx, lenient", 200, "<html>", false, false, F::Failure, "Некорректный ответ сервера"},
      {"empty 2xx, lenient", 200, "", false, false, F::Failure, "Некорректный ответ сервера"},
      {"not JSON, strict", 200, "<html>", true, false, F::Failure, "*Ошибка ответа: "},
      {"empty 204 to a DELETE", 204, "", true, true, F::Answered, "null"},
      {"empty 204 to a DELETE, lenient", 204, "", false, true, F::Answered, "null"},
      {"a DELETE's page is still no answer", 200, "<html>", false, true, F::Failure, "Некорректный ответ сервера"},
      {"a DELETE's empty failure", 404, "", false, true, F::Refused, "Некорректный ответ сервера"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = auth::json_outcome({static_cast<std::uint16_t>(c.status), c.body}, "Не удалось",
                                c.strict ? std::optional<std::string_view>("Ошибка ответа") : std::nullopt,
                                c.empty_is_null ? auth::EmptyAnswer::Null : auth::EmptyAnswer::Unreadable);
    EXPECT_EQ(o.form, c.form);
    // The value may be read only for an Answered outcome; the other forms are compared by message.
    std::string got = o.form == F::Answered ? json::dump_compact(*o.value) : o.message;
    if (c.message_or_value.starts_with('*')) {
      EXPECT_TRUE(got.starts_with(c.message_or_value.substr(1))) << got;
    } else {
      EXPECT_EQ(got, c.message_or_value);
    }
    if (o.form != F::Failure) {
      EXPECT_EQ(o.status, c.status);
    }
  }
}

TEST(SendWithToken, SendsTheBearerAndSortedBodyAndNamesTheAction) {
  HttpFake fake;
  fake.on("/api/launcher/nickname", [](const FakeRequest&) { return json_reply("{}"); });
  // The members are given as nickname, then a, and must leave sorted as a, then nickname, so the
  // expected body does not follow the order written here.
  auth::LauncherRequest req{.method = "POST", .path = "/api/launcher/nickname",
                            .body = json::Value{{"nickname", "Steve"}, {"a", 1}}, .send_error = "Ошибка сохранения ника"};
  auto r = auth::send_with_token(fake.base_url() + "/", "tok", req);
  ASSERT_TRUE(r) << r.error();
  auto got = fake.requests_to("/api/launcher/nickname").at(0);
  EXPECT_EQ(got.body, R"({"a":1,"nickname":"Steve"})");
  EXPECT_EQ(got.header("authorization"), "Bearer tok");

  std::string gone = testing_support::unreachable_base();
  // The same request is sent again, so the unreachable address is the only difference from the
  // call that succeeded.
  r = auth::send_with_token(gone, "tok", req);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка сохранения ника: ")) << r.error();
}

}  // namespace

namespace {

TEST(JsonOutcome, WhereTheValueIsReadA2xxThatIsNotJsonFails) {
  using F = auth::ApiOutcome<json::Value>::Form;
  struct Case {
    int status;
    const char* body;
    F form;
    const char* message_or_value;
  };
  const Case cases[] = {
      {200, "<html>", F::Failure, "Некорректный ответ сервера"},
      {200, "", F::Failure, "Некорректный ответ сервера"},
      {200, R"({"exists":false})", F::Answered, R"({"exists":false})"},
      {502, "<html>", F::Refused, "Некорректный ответ сервера"},
      {500, R"({"error":""})", F::Refused, ""},
      {401, "<html>", F::Refused, "Сессия Varnholt истекла"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.body);
    // Called without the last two arguments, so this table fixes the defaults: an unreadable 2xx
    // is a Failure with the general message, and an empty body is not taken as null.
    auto o = auth::json_outcome({static_cast<std::uint16_t>(c.status), c.body}, "Не удалось");
    EXPECT_EQ(o.form, c.form);
    EXPECT_EQ(o.form == F::Answered ? json::dump_compact(*o.value) : o.message, c.message_or_value);
  }
}

}  // namespace
