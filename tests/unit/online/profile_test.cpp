// Nickname, skins and the web cabinet against the online fake.
#include <gtest/gtest.h>

#include "online_env.hpp"

namespace {

using online_test::Env;
using online_test::tokens;
using testing_support::json_reply;
using testing_support::status_reply;

TEST(Nickname, ANewPlayerSetsOneAndTheSessionThenCarriesIt) {
  Env env;
  // A player without a nickname still gets a session: the command succeeds and flags the gap with
  // needsNickname.
  auto before = commands::refresh_mc_session(env.ctx);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(env.value(before)["needsNickname"], true);
  EXPECT_TRUE(env.value(before)["nickname"].is_null());

  auto set = commands::set_mc_nickname(env.ctx, "Steve_2");
  ASSERT_TRUE(set) << set.error();
  auto record = env.value(set);
  EXPECT_EQ(record.size(), 22u);  // the whole session record, as the launch takes it
  EXPECT_EQ(record["nickname"], "Steve_2");
  EXPECT_EQ(record["needsNickname"], false);
  // Comparing the full lists also proves that one request was sent, with the stored token.
  EXPECT_EQ(env.fake.bodies("/api/launcher/nickname"), std::vector<std::string>{R"({"nickname":"Steve_2"})"});
  EXPECT_EQ(env.fake.bearers("/api/launcher/nickname"), std::vector<std::string>{"Bearer a1"});

  // A second session request shows that the service kept the name, not just that the previous
  // answer echoed it.
  auto after = commands::refresh_mc_session(env.ctx);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(env.value(after)["nickname"], "Steve_2");
  EXPECT_EQ(env.value(after)["needsNickname"], false);
}

TEST(Nickname, TheServiceJudgesTheNameAndItsAnswerDecidesTheText) {
  struct Case {
    const char* name;
    const char* nickname;
    // Replaces the fake's own judgement of the name for one request; nullopt leaves that judgement
    // in place.
    std::optional<testing_support::FakeReply> scripted;
    std::string error;  // "*" + prefix: the text begins so
  };
  // The text depends on the body, not the status. A string in "error" is shown as it is, even when
  // empty; an object without that field gives the default text; a non-string "error" or a body
  // that is not JSON gives the parse failure. An empty 200 therefore fails too.
  const Case cases[] = {
      {"refused name, sent unchanged", " x ", std::nullopt, "Ник не подходит"},
      {"empty name, sent unchanged", "", std::nullopt, "Ник не подходит"},
      {"reason given", "Steve", json_reply(R"({"error":"Ник занят"})", 409), "Ник занят"},
      {"empty reason", "Steve", json_reply(R"({"error":""})", 400), ""},
      {"no reason", "Steve", json_reply(R"({"allowed":false})", 400), "Не удалось установить никнейм"},
      {"reason not a string", "Steve", json_reply(R"({"error":5})", 400), "*Ошибка ответа сервера: "},
      {"empty 200", "Steve", status_reply(200), "*Ошибка ответа сервера: "},
      {"proxy page", "Steve", status_reply(502, "<html>Bad gateway</html>"), "*Ошибка ответа сервера: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env;
    if (c.scripted) env.fake.script_next("/api/launcher/nickname", {*c.scripted});
    auto r = commands::set_mc_nickname(env.ctx, c.nickname);
    ASSERT_FALSE(r);
    // The marker is stripped before the comparison. An empty expected text does not begin with
    // '*', so it takes the exact branch and demands an empty error.
    if (c.error.starts_with('*')) EXPECT_TRUE(r.error().starts_with(c.error.substr(1))) << r.error();
    else EXPECT_EQ(r.error(), c.error);
    // The name is sent without trimming or a local check: " x " keeps its spaces and the empty one
    // still goes out.
    auto sent = json::Value::parse(env.fake.bodies("/api/launcher/nickname").at(0));
    EXPECT_EQ(sent, (json::Value{{"nickname", c.nickname}}));
    // The default is false, so a missing field would fail here as well as a nickname that was
    // stored after all.
    EXPECT_EQ(env.fake.record().value("needsNickname", false), true);
  }
}

TEST(Skins, RequestsCarryTheArgumentsUnchangedAndAnswerTheServiceValue) {
  Env env;
  // An empty image changes the model alone; the first body below has no pngBase64 at all.
  auto model_only = commands::upload_skin(env.ctx, "", "slim");
  ASSERT_TRUE(model_only) << model_only.error();
  EXPECT_EQ(env.value(model_only)["skinModel"], "slim");

  auto image = commands::upload_skin(env.ctx, "iVBORw0KGgo+/==", "default");
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(env.value(image)["skinUrl"].get<std::string>().ends_with(".png"));
  EXPECT_EQ(env.fake.bodies("/api/launcher/skin"),
            (std::vector<std::string>{R"({"model":"slim"})", R"({"model":"default","pngBase64":"iVBORw0KGgo+/=="})"}));

  auto imported = commands::import_skin_by_username(env.ctx, "Notch");
  ASSERT_TRUE(imported) << imported.error();
  EXPECT_EQ(env.value(imported)["importedFrom"], "Notch");
  // The empty name is not caught locally; the service answers it, as the second recorded body
  // shows.
  auto nobody = commands::import_skin_by_username(env.ctx, "");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error(), "Игрок не найден");
  EXPECT_EQ(env.fake.bodies("/api/launcher/skin/import"),
            (std::vector<std::string>{R"({"username":"Notch"})", R"({"username":""})"}));

  // The service resets with an empty 204: a success, not "no JSON".
  auto reset = commands::delete_skin(env.ctx);
  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(*reset, "null");
  // The uploads used the same path, so the deletion is the last entry.
  auto removed = env.fake.launcher().requests_to("/api/launcher/skin").back();
  EXPECT_EQ(removed.method, "DELETE");
  EXPECT_TRUE(removed.body.empty());
  // The earlier upload had given the player a skin, so null here is the effect of the reset.
  EXPECT_TRUE(env.fake.record()["skinUrl"].is_null());
}

TEST(Cabinet, OpensAnHttpLinkOnlyAndTheCabinetItselfOtherwise) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // the cabinet-link body (200)
    std::optional<testing_support::FakeReply> scripted;
    state::StoredTokens tokens;
    bool link_opened;
  };
  const state::StoredTokens good = tokens("a1", "r1");
  const Case cases[] = {
      {"https link", std::nullopt, std::nullopt, good, true},
      {"http link", R"({"url":"http://cabinet.example/once"})", std::nullopt, good, true},
      {"capital scheme", R"({"url":"HTTPS://cabinet.example/once"})", std::nullopt, good, false},
      {"other scheme", R"({"url":"file:///etc/passwd"})", std::nullopt, good, false},
      {"script", R"j({"url":"javascript:alert(1)"})j", std::nullopt, good, false},
      {"option-like", R"({"url":"--help"})", std::nullopt, good, false},
      {"empty url", R"({"url":""})", std::nullopt, good, false},
      {"url a number", R"({"url":5})", std::nullopt, good, false},
      {"no url", R"({})", std::nullopt, good, false},
      {"not JSON", "<html>", std::nullopt, good, false},
      {"service error", std::nullopt, json_reply(R"({"error":"x"})", 500), good, false},
      {"signed out", std::nullopt, std::nullopt, state::StoredTokens{}, false},
      {"expired for good", std::nullopt, std::nullopt, tokens("stale", std::nullopt), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env(c.tokens);
    // The expected address is built with a single slash, so the two added here must be cut from
    // the base first.
    env.set_base(env.fake.launcher_url() + "//");
    if (c.answer) env.fake.set_cabinet_answer(*c.answer);
    if (c.scripted) env.fake.script_next("/api/launcher/cabinet-link", {*c.scripted});
    auto r = commands::open_player_cabinet(env.ctx);
    // Falling back is a success for the caller, whose result is "null" in each row.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    std::string expected = env.fake.launcher_url() + "/cabinet";
    if (c.link_opened) {
      expected = c.answer ? json::Value::parse(*c.answer)["url"].get<std::string>()
                          : "https://cabinet.example/login?once=t0k3n";
    }
    // One entry exactly: the fallback is opened instead of the link, not in addition.
    EXPECT_EQ(env.opened(), std::vector<std::string>{expected});
  }
  // The request itself: "{}" as JSON with the bearer.
  Env env;
  ASSERT_TRUE(commands::open_player_cabinet(env.ctx));
  auto sent = env.fake.launcher().requests_to("/api/launcher/cabinet-link").at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, "{}");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_EQ(sent.header("authorization"), "Bearer a1");

  // Unreachable service: still the fallback.
  Env away;
  away.set_base(testing_support::unreachable_base());
  ASSERT_TRUE(commands::open_player_cabinet(away.ctx));
  EXPECT_TRUE(away.opened().at(0).ends_with("/cabinet"));
}

TEST(Cabinet, AFailingOpenerIsReportedAfterTheTokensAreBack) {
  Env env(tokens("stale", "r1"));
  env.h.shell.open_error = "no handler for https";
  // Unlike a bad link, a shell that cannot open has no fallback, and its message is passed on
  // after the fixed text.
  auto r = commands::open_player_cabinet(env.ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось открыть личный кабинет: no handler for https");
  // The 401 of the stale token was cured by a refresh, whose tokens stay.
  EXPECT_EQ(env.shared_tokens().access_token, "access-1");
  EXPECT_EQ(env.fake.bearers("/api/launcher/cabinet-link"), (std::vector<std::string>{"Bearer stale", "Bearer access-1"}));
}

}  // namespace
