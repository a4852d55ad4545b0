/*
 * Runs the account commands (sign-in, session refresh and sign-out) from end to end, with fake
 * servers, a recording shell in place of the desktop and a real state file in a temporary folder.
 * Harness joins these parts in one app::Context. After a command the tests look at its answer, the
 * shared state, the saved file and the requests the fakes received. Some of them hold a server's
 * answer back while another command runs, to show that a slow command adds its result to the
 * current state and does not overwrite it.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/config.hpp"
#include "auth_env.hpp"
#include "app/command_bodies.hpp"
#include "net/http.hpp"
#include "support/poison.hpp"
#include "tools/recording_shell.hpp"

using namespace std::chrono_literals;
using auth_test::tokens;
using testing_support::FakeRequest;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

// The opener of a browser that follows the console's redirect back to the launcher, on its own thread.
class BrowsingShell : public tools::RecordingShell {
 public:
  // The body of the page the browser ended on, or the error text if the request failed.
  std::future<std::string> page;
  std::expected<void, std::string> open(std::string_view url) override {
    auto r = RecordingShell::open(url);
    // The sign-in goes on to wait for the browser only after open() returns, so fetching the page
    // right here could block both sides. The URL is copied because the view need not outlive this
    // call.
    page = std::async(std::launch::async, [u = std::string(url)] {
      auto client = net::HttpClient::create({.timeout = 30s});
      auto res = client->send({.url = u});
      return res ? res->body : res.error();
    });
    return r;
  }
};

struct Harness {
  testing_support::TempDir dir;
  testing_support::AuthFake fake;
  // Declared after fake and so destroyed before it. A future from std::async waits for its thread
  // when destroyed, and the server that thread talks to must still be running then.
  BrowsingShell shell;
  app::Config config;
  std::unique_ptr<state::AppState> state;
  app::TrayState tray;
  discord_presence::DiscordPresenceManager discord;
  std::unique_ptr<app::Context> ctx;

  explicit Harness(state::StoredTokens initial = {}) {
    config.folders = {dir / "config", dir / "data"};
    config.endpoints.auth_console_url = fake.console_url();
    config.endpoints.auth_api_url = fake.api_url();
    if (initial.access_token) fake.accept_access_token(*initial.access_token);
    if (initial.refresh_token) fake.accept_refresh_token(*initial.refresh_token);
    state = std::make_unique<state::AppState>(auth_test::signed_in(fake.launcher_url(), initial), config.folders);
    // Built last, because it ties together the members above, which must be ready and must stay
    // where they are.
    ctx = std::make_unique<app::Context>(app::Context{shell, config, *state, tray, discord});
  }
  state::StoredTokens shared_tokens() { return (*state->lock())->tokens; }
  std::filesystem::path state_file() { return dir / "config" / "varnholt-minecraft" / "state.json"; }
  json::Value saved_tokens() {
    return json::Value::parse(testing_support::read_text(state_file()))["tokens"];
  }
  // Asks through the command that the page uses, so this checks the reported answer and not the
  // stored tokens themselves.
  bool has_tokens() {
    auto s = commands::get_launcher_state(*ctx);
    return json::Value::parse(*s)["hasTokens"].get<bool>();
  }
};

TEST(LoginVarnholt, StoresTheTokensSavesThemAndAnswersTheSession) {
  Harness h;
  auto r = commands::login_varnholt(*h.ctx);
  ASSERT_TRUE(r) << r.error();
  auto session = json::Value::parse(*r);
  // The exact count makes a field that is added to or lost from the answer show up here.
  EXPECT_EQ(session.size(), 22u);
  EXPECT_EQ(session["allowed"], true);
  EXPECT_EQ(session["nickname"], "Steve");
  // get() waits for the browser thread, so the page is complete before it is searched.
  EXPECT_NE(h.shell.page.get().find("Успешный вход"), std::string::npos);

  auto t = h.shared_tokens();
  EXPECT_EQ(t.access_token, h.fake.current_access());
  EXPECT_EQ(t.refresh_token, h.fake.current_refresh());
  EXPECT_TRUE(t.access_expires_at);
  auto saved = h.saved_tokens();
  EXPECT_EQ(saved["accessToken"], *t.access_token);
  EXPECT_EQ(saved["refreshToken"], *t.refresh_token);
  EXPECT_EQ(saved["accessExpiresAt"], *t.access_expires_at);
  struct stat st {};
  ASSERT_EQ(::stat(h.state_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One request with the new token: the sign-in fetches the session itself and does not leave that
  // to a later command.
  EXPECT_EQ(h.fake.session_bearers(), std::vector<std::string>{"Bearer " + *t.access_token});
  EXPECT_TRUE(h.has_tokens());

  // Tokens appear in nothing the shell saw.
  for (const auto& call : h.shell.calls()) {
    EXPECT_EQ(call.data.find(*t.access_token), std::string::npos) << call.kind;
    EXPECT_EQ(call.data.find(*t.refresh_token), std::string::npos) << call.kind;
  }

  ASSERT_TRUE(commands::logout_varnholt(*h.ctx));
  EXPECT_EQ(h.shared_tokens(), state::StoredTokens{});
  // Sign-out keeps the file and its token keys and writes null into them.
  EXPECT_TRUE(h.saved_tokens()["accessToken"].is_null());
  EXPECT_TRUE(h.saved_tokens()["refreshToken"].is_null());
  EXPECT_TRUE(h.saved_tokens()["accessExpiresAt"].is_null());
  EXPECT_FALSE(h.has_tokens());
}

TEST(LoginVarnholt, TheSessionAnswerDoesNotUndoTheSignIn) {
  {
    Harness h;
    h.fake.launcher().on("/api/launcher/session", [](const FakeRequest&) { return status_reply(401, "expired"); });
    auto r = commands::login_varnholt(*h.ctx);
    // A 401 for the session becomes an ordinary answer with allowed set to false, because the
    // sign-in itself has succeeded. refresh_mc_session reports the same status as an error.
    ASSERT_TRUE(r) << r.error();
    auto s = json::Value::parse(*r);
    EXPECT_EQ(s["allowed"], false);
    EXPECT_EQ(s["error"], "Сессия Varnholt истекла");
    EXPECT_TRUE(s["nickname"].is_null());
    EXPECT_TRUE(h.shared_tokens().access_token);
    h.shell.page.wait();
  }
  {
    Harness h;
    std::string gone = testing_support::unreachable_base();
    (*h.state->lock())->settings.mc_auth_url = gone + "/";
    auto r = commands::login_varnholt(*h.ctx);
    ASSERT_FALSE(r);
    // The setting ends in a slash, which the message leaves out. Unlike a 401, an unreachable
    // server is an error, yet the checks below find the tokens already stored and saved, so the
    // player need not sign in again.
    EXPECT_TRUE(r.error().starts_with("Не удалось связаться с сервером авторизации (" + gone + "): ")) << r.error();
    EXPECT_TRUE(h.shared_tokens().access_token);
    EXPECT_FALSE(h.saved_tokens()["accessToken"].is_null());
    h.shell.page.wait();
  }
}

TEST(LoginVarnholt, AFailedSignInLeavesTheTokensAsTheyWere) {
  Harness h(tokens("old-access", "old-refresh", std::nullopt));
  // The recording shell answers the opener's error before any browser starts.
  tools::RecordingShell failing;
  failing.open_error = "no opener";
  // A second context over the same state with only the shell exchanged, so the sign-in fails at
  // the opener.
  app::Context ctx{failing, h.config, *h.state, h.tray, h.discord};
  auto r = commands::login_varnholt(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось открыть браузер для входа: no opener");
  EXPECT_EQ(h.shared_tokens(), tokens("old-access", "old-refresh", std::nullopt));
  // The harness writes no state file of its own, so one found here would mean that the failed
  // sign-in had saved something.
  EXPECT_FALSE(std::filesystem::exists(h.state_file()));
}

TEST(RefreshMcSession, MapsTheFinalStatus) {
  {
    Harness h;
    auto r = commands::refresh_mc_session(*h.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Требуется вход через Varnholt");
    // Without tokens the command answers at once and the launcher server is not asked.
    EXPECT_EQ(h.fake.launcher().count("/api/launcher/session"), 0u);
  }
  {
    // 401, a refresh, 401 again: the refreshed tokens stay stored and saved.
    Harness h(tokens("old-access", "old-refresh", std::nullopt));
    h.fake.launcher().on("/api/launcher/session", [](const FakeRequest&) { return json_reply(R"({"error":"x"})", 401); });
    auto r = commands::refresh_mc_session(*h.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Сессия Varnholt истекла");
    EXPECT_EQ(h.shared_tokens().access_token, "access-1");
    EXPECT_EQ(h.saved_tokens()["accessToken"], "access-1");
  }
  {
    Harness h(tokens("old-access", "old-refresh", std::nullopt));
    h.fake.launcher().on("/api/launcher/session",
                         [](const FakeRequest&) { return json_reply(R"({"allowed":false,"error":"нет доступа"})", 403); });
    auto r = commands::refresh_mc_session(*h.ctx);
    // Unlike a 401, a 403 with a JSON body counts as a session answer, and its reason reaches the
    // page in the error field.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json::Value::parse(*r)["error"], "нет доступа");
  }
  {
    // The refused refresh after a 401.
    Harness h(tokens("stale", "old-refresh", std::nullopt));
    h.fake.launcher().on("/api/launcher/session", [](const FakeRequest&) { return status_reply(401); });
    h.fake.provider().on("/auth/connect/token", [](const FakeRequest&) { return status_reply(400); });
    auto r = commands::refresh_mc_session(*h.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Сессия Varnholt истекла, войдите повторно");
    // A refused refresh does not sign the player out; all stored token fields stay as they were.
    EXPECT_EQ(h.shared_tokens(), tokens("stale", "old-refresh", std::nullopt));
  }
  {
    Harness h(tokens("old-access", "old-refresh", std::nullopt));
    (*h.state->lock())->settings.mc_auth_url = "http://brightmoor.example";
    auto r = commands::refresh_mc_session(*h.ctx);
    ASSERT_FALSE(r);
    // The message names the full request address, made of the stored base and the session path.
    EXPECT_TRUE(r.error().starts_with("Небезопасный адрес сервера авторизации (http://brightmoor.example/api/launcher/session)"))
        << r.error();
  }
}

TEST(RefreshMcSession, AnExpiringTokenIsRefreshedOnceBeforeTheRequest) {
  // 30 s is inside the 60 s limit, so the refresh comes first, and the single bearer below shows
  // that the old token was not sent.
  Harness h(tokens("old-access", "old-refresh", 30));
  auto r = commands::refresh_mc_session(*h.ctx);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(h.fake.token_requests().size(), 1u);
  EXPECT_EQ(h.fake.session_bearers(), std::vector<std::string>{"Bearer access-1"});
  EXPECT_EQ(h.shared_tokens().access_token, "access-1");
  EXPECT_EQ(h.saved_tokens()["accessToken"], "access-1");
}

TEST(AccountFrame, ASignOutDuringASlowCommandStands) {
  // Both endings could bring the player back: a 401 would normally start a refresh, and a good
  // answer would normally let the command store its own tokens. Neither may happen after a
  // sign-out.
  for (bool answer_401 : {false, true}) {
    SCOPED_TRACE(answer_401 ? "the slow answer is a 401" : "the slow answer is a session");
    Harness h(tokens("old-access", "old-refresh", std::nullopt));
    // Created anew in each round, since a promise can be fulfilled only once.
    std::promise<void> arrived, release;
    auto released = release.get_future().share();
    h.fake.launcher().on("/api/launcher/session", [&](const FakeRequest&) {
      arrived.set_value();
      released.wait();
      return answer_401 ? status_reply(401) : json_reply(R"({"allowed":true})");
    });
    auto running = std::async(std::launch::async, [&] { return commands::refresh_mc_session(*h.ctx); });
    arrived.get_future().wait();
    // The slow command is inside its request at this point. The sign-out can finish only because
    // that command does not keep the state locked while it waits for the server.
    ASSERT_TRUE(commands::logout_varnholt(*h.ctx));
    release.set_value();
    auto r = running.get();
    if (answer_401) {
      ASSERT_FALSE(r);
      // By the time the 401 arrives the shared state has no tokens, so the command asks for a
      // sign-in and does not spend the old-refresh that its own copy still holds.
      EXPECT_EQ(r.error(), "Требуется вход через Varnholt");
    } else {
      // The session was fetched correctly, so it is still returned, although the player has signed
      // out meanwhile.
      EXPECT_TRUE(r) << r.error();
    }
    EXPECT_TRUE(h.fake.token_requests().empty());
    EXPECT_EQ(h.shared_tokens(), state::StoredTokens{});
    EXPECT_TRUE(h.saved_tokens()["accessToken"].is_null());
    EXPECT_FALSE(h.has_tokens());
  }
}

TEST(AccountFrame, APoisonedLockAnswersBeforeAnyRequest) {
  Harness h(tokens("old-access", "old-refresh", std::nullopt));
  testing_support::poison(*h.state);
  // The three commands have the same signature, which lets one loop run them through function
  // pointers.
  for (auto body : {commands::login_varnholt, commands::refresh_mc_session, commands::logout_varnholt}) {
    auto r = body(*h.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "State lock poisoned");
  }
  EXPECT_TRUE(h.shell.calls_of("open").empty());
  EXPECT_TRUE(h.fake.launcher().requests().empty());
}

TEST(Logout, WithoutTokensStillSavesAndAnUnwritableFolderAnswersTheSaveError) {
  {
    Harness h;
    ASSERT_TRUE(commands::logout_varnholt(*h.ctx));
    EXPECT_TRUE(std::filesystem::exists(h.state_file()));
  }
  {
    Harness h(tokens("a", "r", std::nullopt));
    // A plain file in place of the folder makes creating it fail even for a user whom permission
    // bits would not stop.
    testing_support::write_text(h.dir / "config", "a file where the folder should be");
    auto r = commands::logout_varnholt(*h.ctx);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to create config dir: ")) << r.error();
    // The shared tokens are cleared although the save failed, so the player is signed out in
    // memory and still learns of the error.
    EXPECT_EQ(h.shared_tokens(), state::StoredTokens{});
  }
}

}  // namespace

namespace {

TEST(AccountFrame, SettingsSavedDuringACommandStayAndUnchangedTokensArePutBack) {
  Harness h(tokens("stale", "old-refresh", std::nullopt));
  std::promise<void> arrived, release;
  auto released = release.get_future().share();
  int calls = 0;
  h.fake.launcher().on("/api/launcher/session", [&](const FakeRequest& r) {
    // Only the first request is held back. The repeated one has to pass straight through, and
    // setting arrived a second time would throw.
    if (++calls == 1) {
      arrived.set_value();
      released.wait();
    }
    // The answer depends on the token: the stale one draws the 401 that starts the refresh, the
    // refreshed one gets the session.
    return r.header("authorization") == "Bearer stale" ? status_reply(401) : json_reply(R"({"allowed":true})");
  });
  auto running = std::async(std::launch::async, [&] { return commands::refresh_mc_session(*h.ctx); });
  arrived.get_future().wait();
  // The guard is a temporary that ends with this statement, so the lock is free again when the
  // settings are saved.
  auto settings = (*h.state->lock())->settings;
  settings.theme = "dark";
  ASSERT_TRUE(commands::save_settings(*h.ctx, settings));
  release.set_value();
  ASSERT_TRUE(running.get());
  // The running command began with the old theme in its copy. Writing back that whole copy would
  // undo the change, so only its tokens may be carried into the shared state.
  EXPECT_EQ((*h.state->lock())->settings.theme, "dark");
  EXPECT_EQ(h.shared_tokens().access_token, "access-1");
  auto saved = json::Value::parse(testing_support::read_text(h.state_file()));
  // The file must hold both changes: the theme from one command and the refreshed token from the
  // other.
  EXPECT_EQ(saved["settings"]["theme"], "dark");
  EXPECT_EQ(saved["tokens"]["accessToken"], "access-1");
}

}  // namespace
