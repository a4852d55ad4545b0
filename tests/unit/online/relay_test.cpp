// What every authenticated online command shares: the refresh and retry after a 401, and the error texts of
// the launcher API's rule, call by call.
#include <gtest/gtest.h>

#include <functional>

#include "online_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using online_test::Env;
using online_test::tokens;
using testing_support::json_reply;
using testing_support::status_reply;

// One row for each command that needs a token and reports its failures; the cabinet falls back to
// a page and the gallery needs no token, so neither is listed.
struct Call {
  const char* name;
  const char* path;        // where the request goes
  // Differs from path only for the deletion, whose replies are queued under a prefix for item
  // addresses while its requests are looked up by the full path.
  const char* script_key;  // where its scripted replies are queued
  std::function<commands::Result(app::Context&)> run;
  // Followed by ": " and the details of the failure when the service cannot be reached.
  const char* send_error;
  // Used when the JSON answer to a failed request has no "error".
  const char* default_text;
  const char* not_json;  // prefix of the failure for a body that is not JSON; null: "Некорректный ответ сервера"
};

const std::vector<Call>& calls() {
  // Built on first use and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Call> all = {
      {"set_mc_nickname", "/api/launcher/nickname", "/api/launcher/nickname",
       [](app::Context& c) { return commands::set_mc_nickname(c, "Steve"); }, "Ошибка сохранения ника",
       "Не удалось установить никнейм", "Ошибка ответа сервера: "},
      {"upload_skin", "/api/launcher/skin", "/api/launcher/skin",
       [](app::Context& c) { return commands::upload_skin(c, "aGk=", "slim"); }, "Ошибка загрузки скина",
       "Не удалось загрузить скин", "Ошибка ответа: "},
      {"delete_skin", "/api/launcher/skin", "/api/launcher/skin", [](app::Context& c) { return commands::delete_skin(c); },
       "Ошибка сброса скина", "Не удалось сбросить скин", "Ошибка ответа: "},
      {"import_skin_by_username", "/api/launcher/skin/import", "/api/launcher/skin/import",
       [](app::Context& c) { return commands::import_skin_by_username(c, "Notch"); }, "Ошибка импорта скина",
       "Не удалось импортировать скин", nullptr},
      {"upload_screenshot", "/api/launcher/screenshots", "/api/launcher/screenshots",
       [](app::Context& c) { return commands::upload_screenshot(c, "aGk=", "", true); }, "Ошибка загрузки скриншота",
       "Не удалось загрузить скриншот", nullptr},
      {"delete_gallery_screenshot", "/api/launcher/screenshots/shot-1", testing_support::kScreenshotItemPrefix,
       [](app::Context& c) { return commands::delete_gallery_screenshot(c, "shot-1"); }, "Ошибка удаления скриншота",
       "Не удалось удалить скриншот", nullptr},
  };
  return all;
}

void expect_text(const commands::Result& r, const std::string& text, bool prefix) {
  // A failed ASSERT leaves only this function, and the calling test goes on to its next block.
  ASSERT_FALSE(r) << *r;
  if (prefix) EXPECT_TRUE(r.error().starts_with(text)) << r.error();
  else EXPECT_EQ(r.error(), text);
}

TEST(OnlineCalls, A401IsCuredByOneRefreshAndTheNewTokensStay) {
  for (const auto& call : calls()) {
    SCOPED_TRACE(call.name);
    Env env(tokens("stale", "r1"));
    // Only the deletion needs this item; without it the retry would fail on an unknown screenshot.
    env.fake.add_gallery_item({{"id", "shot-1"}});
    auto r = call.run(env.ctx);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(env.fake.bearers(call.path), (std::vector<std::string>{"Bearer stale", "Bearer access-1"}));
    EXPECT_EQ(env.fake.auth().token_requests().size(), 1u);
    // The expiry is copied from the value under test, so the line pins the two tokens and leaves
    // the time open.
    EXPECT_EQ(env.shared_tokens(), tokens("access-1", "refresh-1", env.shared_tokens().access_expires_at));
    // The new token has to reach the file as well, or a restart would begin with the stale one.
    auto saved = json::Value::parse(testing_support::read_text(env.h.root / "config/varnholt-minecraft/state.json"));
    EXPECT_EQ(saved["tokens"]["accessToken"], "access-1");
  }
}

TEST(OnlineCalls, EveryFailureAnswersItsOwnText) {
  for (const auto& call : calls()) {
    SCOPED_TRACE(call.name);
    // Rows without a prefix use the common text, which is compared whole; the others go on with
    // the parser's message and match by their beginning.
    const std::string not_json = call.not_json ? call.not_json : "Некорректный ответ сервера";
    const bool not_json_prefix = call.not_json != nullptr;
    {
      // Without tokens the command stops before it sends anything.
      Env env(state::StoredTokens{});
      expect_text(call.run(env.ctx), "Требуется вход через Varnholt", false);
      EXPECT_TRUE(env.fake.launcher().requests().empty());
    }
    {
      Env env;
      // The service's own words come back as they are, markup and quotes included.
      env.fake.script_next(call.script_key, {json_reply(R"({"error":"<b>Сервис</b> \"на обслуживании\"\n"})", 500)});
      expect_text(call.run(env.ctx), "<b>Сервис</b> \"на обслуживании\"\n", false);
    }
    {
      Env env;
      env.fake.script_next(call.script_key, {json_reply("{}", 500)});
      expect_text(call.run(env.ctx), call.default_text, false);
    }
    {
      // A proxy's page with a success status is no answer of the service.
      Env env;
      env.fake.script_next(call.script_key, {status_reply(200, "<html>OK</html>")});
      expect_text(call.run(env.ctx), not_json, not_json_prefix);
    }
    {
      Env env;
      // Same text as for the 200 above: a body that is not JSON outweighs the status.
      env.fake.script_next(call.script_key, {status_reply(502, "<html>Bad gateway</html>")});
      expect_text(call.run(env.ctx), not_json, not_json_prefix);
    }
    {
      Env env;
      env.set_base(testing_support::unreachable_base());
      expect_text(call.run(env.ctx), std::string(call.send_error) + ": ", true);
    }
    {
      // Still 401 after the refresh: the refreshed tokens stay, the session is over.
      Env env;
      // The first 401 starts the refresh and the second answers the retry. Their bodies do not
      // matter, as neither "x" nor the page is reported, and there is no third request.
      env.fake.script_next(call.script_key, {json_reply(R"({"error":"x"})", 401), status_reply(401, "<html>")});
      expect_text(call.run(env.ctx), "Сессия Varnholt истекла", false);
      EXPECT_EQ(env.shared_tokens().access_token, "access-1");
      EXPECT_EQ(env.fake.launcher().requests_to(call.path).size(), 2u);
    }
    {
      // No refresh token means no call to the token endpoint, and the stale token is left in the
      // state.
      Env env(tokens("stale", std::nullopt));
      expect_text(call.run(env.ctx), "Сессия Varnholt истекла", false);
      EXPECT_TRUE(env.fake.auth().token_requests().empty());
      EXPECT_EQ(env.shared_tokens(), tokens("stale", std::nullopt));
    }
    {
      // Env registers only "r1", so the token endpoint turns this one down, and the text then asks
      // the player to sign in again.
      Env env(tokens("stale", "spent"));
      expect_text(call.run(env.ctx), "Сессия Varnholt истекла, войдите повторно", false);
    }
  }
}

TEST(OnlineCalls, APoisonedStateLockSendsNothing) {
  // Also holds commands absent from calls(): the gallery, the cabinet and the local screenshots
  // depend on the shared state too.
  const std::function<commands::Result(app::Context&)> all[] = {
      [](app::Context& c) { return commands::set_mc_nickname(c, "Steve"); },
      [](app::Context& c) { return commands::open_player_cabinet(c); },
      [](app::Context& c) { return commands::upload_skin(c, "", "slim"); },
      [](app::Context& c) { return commands::delete_skin(c); },
      [](app::Context& c) { return commands::import_skin_by_username(c, "Notch"); },
      [](app::Context& c) { return commands::upload_screenshot(c, "aGk=", "", false); },
      [](app::Context& c) { return commands::delete_gallery_screenshot(c, "shot-1"); },
      [](app::Context& c) { return commands::get_gallery(c); },
      [](app::Context& c) { return commands::list_local_screenshots(c); },
      [](app::Context& c) { return commands::read_local_screenshot(c, "a.png"); },
  };
  for (const auto& run : all) {
    Env env;
    // Done after the Env is built, because its constructor takes the lock itself.
    env.h.poison();
    auto r = run(env.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "State lock poisoned");
    EXPECT_TRUE(env.fake.launcher().requests().empty());
    // The cabinet's fallback page is not opened either; a poisoned lock is reported instead.
    EXPECT_TRUE(env.opened().empty());
  }
}

}  // namespace
