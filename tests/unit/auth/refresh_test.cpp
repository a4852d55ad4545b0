/*
 * Checks how an expiring or refused access token is replaced, against a fake sign-in provider and
 * a fake launcher API. Env holds both fakes, the shared state and a command's own copy of it; a
 * TokenScope ties the copy, the shared state and the API address together. ensure_valid_mc_session
 * and with_auto_refresh wrap a request and may refresh around it, while try_refresh_tokens is the
 * refresh alone. The tests set starting tokens, replace routes where needed, run one of these,
 * then compare request counts and the tokens in both places. After a refresh, the copy and the
 * shared state must agree.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "auth_env.hpp"

using auth::ApiOutcome;
using auth_test::Env;
using auth_test::tokens;
using testing_support::FakeRequest;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

// One starting token and whether it must be refreshed before use; expires_in counts seconds from
// now, and nullopt means the expiry is unknown.
struct ExpiryCase {
  const char* name;
  std::optional<std::int64_t> expires_in;
  bool with_refresh_token;
  bool refreshed;
};

// The limit is inclusive: 60 s ahead is refreshed, 100 s is not. A token of unknown expiry is used
// as it is, and so is an expiring one that has no refresh token to replace it.
TEST(ProactiveRefresh, RefreshesWhenTheTokenExpiresWithinSixtySeconds) {
  const ExpiryCase cases[] = {
      {"100 s ahead", 100, true, false},   {"60 s ahead", 60, true, true},  {"30 s ahead", 30, true, true},
      {"in the past", -500, true, true},   {"no expiry", std::nullopt, true, false},
      {"expiring, no refresh token", 30, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Env env(tokens("old-access", c.with_refresh_token ? std::optional<std::string>("old-refresh") : std::nullopt,
                   c.expires_in));
    auto scope = env.scope();
    auto r = auth::ensure_valid_mc_session(scope);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->first, 200);
    EXPECT_EQ(env.fake.token_requests().size(), c.refreshed ? 1u : 0u);
    // A single session request shows that the refresh came before the request and not as an answer
    // to a 401.
    ASSERT_EQ(env.fake.session_bearers().size(), 1u);
    EXPECT_EQ(env.fake.session_bearers()[0], c.refreshed ? "Bearer access-1" : "Bearer old-access");
    if (c.refreshed) {
      EXPECT_EQ(env.copy.tokens.access_token, "access-1");
      EXPECT_EQ(env.shared_tokens(), env.copy.tokens);
    }
  }
}

// The token has 10 s left, so a refresh is tried and gets 503. The old token is still accepted by
// the launcher API, so the caller sees a plain 200 and nothing of the failed refresh.
TEST(ProactiveRefresh, AFailedRefreshIsNotReportedAndTheOldTokenIsUsed) {
  Env env(tokens("old-access", "old-refresh", 10));
  env.fake.provider().on("/auth/connect/token", [](const FakeRequest&) { return status_reply(503); });
  auto scope = env.scope();
  auto r = auth::ensure_valid_mc_session(scope);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->first, 200);
  EXPECT_EQ(env.fake.session_bearers(), std::vector<std::string>{"Bearer old-access"});
  EXPECT_EQ(env.copy.tokens.access_token, "old-access");
}

// With no expiry known, the early refresh stays out of the way and the 401 alone triggers one. The
// scripted replies are used in order: 401 first, then the session.
TEST(SessionRetry, A401IsRetriedOnceAfterARefreshThatIsSavedAtOnce) {
  Env env(tokens("stale", "old-refresh", std::nullopt));
  env.fake.launcher().script("/api/launcher/session",
                             {[](const FakeRequest&) { return json_reply(R"({"error":"expired"})", 401); },
                              [](const FakeRequest&) { return json_reply(R"({"allowed":true,"nickname":"Steve"})"); }});
  // A settings change made by another command meanwhile survives the refresh's save.
  (*env.shared->lock())->settings.theme = "dark";
  auto scope = env.scope();
  auto r = auth::ensure_valid_mc_session(scope);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->first, 200);
  EXPECT_EQ(r->second.nickname, "Steve");
  auto bearers = env.fake.launcher().requests_to("/api/launcher/session");
  ASSERT_EQ(bearers.size(), 2u);
  EXPECT_EQ(bearers[1].header("authorization"), "Bearer access-1");
  ASSERT_EQ(env.fake.token_requests().size(), 1u);
  EXPECT_EQ(env.fake.token_requests()[0].dump(), R"({"grant_type":"refresh_token","refresh_token":"old-refresh"})");
  // The refresh request goes out without the stale bearer; the refresh token in the body is its
  // credential.
  EXPECT_FALSE(env.fake.provider().requests_to("/auth/connect/token")[0].header("authorization"));

  // The theme was changed through the shared state and not through env.copy, so a save that wrote
  // the command's copy over the file would lose "dark".
  std::string saved = env.state_text();
  EXPECT_NE(saved.find("\"access-1\""), std::string::npos);
  EXPECT_NE(saved.find("\"refresh-1\""), std::string::npos);
  EXPECT_NE(saved.find("\"dark\""), std::string::npos);
  // Only the owner may read or write the file, which holds the tokens.
  EXPECT_EQ(env.state_mode(), 0600u);
}

TEST(SessionRetry, ASecond401IsFinalAndWithoutARefreshTokenThereIsNoRetry) {
  {
    // The launcher API refuses whatever token it gets. Two session requests and one token request
    // prove that the retry happens once; the last 401 comes back as a value with its status, not
    // as an error.
    Env env(tokens("stale", "old-refresh", std::nullopt));
    env.fake.launcher().on("/api/launcher/session", [](const FakeRequest&) { return status_reply(401, "no"); });
    auto scope = env.scope();
    auto r = auth::ensure_valid_mc_session(scope);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 401);
    EXPECT_EQ(env.fake.launcher().count("/api/launcher/session"), 2u);
    EXPECT_EQ(env.fake.token_requests().size(), 1u);
  }
  {
    // With nothing to refresh with, a repeat would send the same token again, so the first 401 is
    // returned at once.
    Env env(tokens("stale", std::nullopt, std::nullopt));
    env.fake.launcher().on("/api/launcher/session", [](const FakeRequest&) { return status_reply(401, "no"); });
    auto scope = env.scope();
    auto r = auth::ensure_valid_mc_session(scope);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, 401);
    EXPECT_EQ(env.fake.launcher().count("/api/launcher/session"), 1u);
    EXPECT_EQ(env.fake.token_requests().size(), 0u);
  }
}

// The wrapped call answers 401 for any token but the fake's current one, and counts its calls.
struct CountingCall {
  Env& env;
  std::atomic<int> calls{0};
  // The returned function captures this, so the CountingCall must stay in place and outlive it.
  auth::ApiCall<std::string> fn() {
    return [this](const std::string&, const std::string& token) {
      ++calls;
      if (token == env.fake.current_access()) return ApiOutcome<std::string>::answered(200, "value for " + token);
      return ApiOutcome<std::string>::refused(401, auth::kSessionExpired);
    };
  }
};

// One provider answer and the outcome expected from it. A leading '*' in result means that only
// the start of the text is compared, because the parser's own message follows.
struct RefreshCase {
  const char* name;
  std::optional<testing_support::FakeReply> token_reply;  // nullopt: the fake provider's own tokens
  std::string result;                                     // the value, or the error text (prefix with '*')
  bool ok;
};

TEST(WithAutoRefresh, RefreshRulesAndTheirErrorTexts) {
  // A refused and a failing endpoint, 400 and 500, read the same to the player. A 200 whose body
  // is unusable gets a text of its own.
  const RefreshCase cases[] = {
      {"refresh succeeds", std::nullopt, "value for access-1", true},
      {"endpoint refuses", status_reply(400, R"({"error":"invalid_grant"})"), "Сессия Varnholt истекла, войдите повторно",
       false},
      {"endpoint fails", status_reply(500, "boom"), "Сессия Varnholt истекла, войдите повторно", false},
      {"answer not JSON", status_reply(200, "<html>"), "*Ошибка разбора ответа refresh: ", false},
      {"no access token", json_reply(R"({"refresh_token":{"token":"r2"}})"), "Сервер Varnholt не вернул access_token",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The token has an hour left, so it is the 401 and not its age that leads to the refresh.
    Env env(tokens("old-access", "old-refresh", 3600));
    env.fake.accept_access_token("nothing-valid-yet");  // the stored token now draws a 401
    if (c.token_reply) {
      auto reply = *c.token_reply;
      env.fake.provider().on("/auth/connect/token", [reply](const FakeRequest&) { return reply; });
    }
    CountingCall call{env};
    auto scope = env.scope();
    auto r = auth::with_auto_refresh(scope, call.fn());
    EXPECT_EQ(r.has_value(), c.ok);
    std::string got = r ? *r : r.error();
    if (c.result.starts_with('*')) {
      EXPECT_TRUE(got.starts_with(c.result.substr(1))) << got;
    } else {
      EXPECT_EQ(got, c.result);
    }
    // The refresh token must not leak into an error text shown to the player.
    EXPECT_EQ(got.find("old-refresh"), std::string::npos);
    // Two calls mean the 401 and the repeat with the new token. After a failed refresh there is no
    // repeat, so the count stays at 1.
    EXPECT_EQ(call.calls, c.ok ? 2 : 1);
    EXPECT_EQ(env.shared_tokens(), env.copy.tokens);
    if (!c.ok) {
      EXPECT_EQ(env.copy.tokens.refresh_token, "old-refresh");  // a failed refresh changes no token
    }
  }
}

TEST(WithAutoRefresh, UnreachableEndpointAndMissingTokens) {
  {
    Env env(tokens("old-access", "old-refresh", std::nullopt));
    env.fake.accept_access_token("nothing-valid-yet");
    std::string gone = testing_support::unreachable_base();
    CountingCall call{env};
    // The scope is built by hand to point the refresh at an address where nothing answers, while
    // the wrapped call still gets its 401 from the fake.
    auth::TokenScope scope{env.copy, *env.shared, gone};
    auto r = auth::with_auto_refresh(scope, call.fn());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ошибка обновления сессии: ")) << r.error();
  }
  {
    // Without an access token the wrapped call is not made at all, and the player is asked to sign
    // in.
    Env env(tokens(std::nullopt, std::nullopt, std::nullopt));
    CountingCall call{env};
    auto scope = env.scope();
    auto r = auth::with_auto_refresh(scope, call.fn());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Требуется вход через Varnholt");
    EXPECT_EQ(call.calls, 0);
  }
  {
    // A 401 without a refresh token stays final.
    Env env(tokens("old-access", std::nullopt, std::nullopt));
    env.fake.accept_access_token("nothing-valid-yet");
    CountingCall call{env};
    auto scope = env.scope();
    auto r = auth::with_auto_refresh(scope, call.fn());
    ASSERT_FALSE(r);
    // This text differs from the one for a failed refresh, which also asks the player to sign in
    // again.
    EXPECT_EQ(r.error(), "Сессия Varnholt истекла");
    EXPECT_EQ(call.calls, 1);
  }
}

// The refresh itself succeeds here, but the call refuses the new token too. The numbered messages
// show which refusal reaches the caller, and the count shows that no third attempt follows.
TEST(WithAutoRefresh, ASecond401AnswersTheSecondCallsMessage) {
  Env env(tokens("old-access", "old-refresh", std::nullopt));
  int calls = 0;
  auth::ApiCall<std::string> call = [&](const std::string&, const std::string&) {
    ++calls;
    return ApiOutcome<std::string>::refused(401, calls == 1 ? "first" : "second");
  };
  auto scope = env.scope();
  auto r = auth::with_auto_refresh(scope, call);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "second");
  EXPECT_EQ(calls, 2);
}

// The variations of the provider's answer: wrap puts it inside a "data" object, omit_refresh
// leaves the new refresh token out, and with_expiry gives the access token a lifetime.
struct AnswerShape {
  const char* name;
  bool wrap, omit_refresh, with_expiry;
};

TEST(TryRefreshTokens, KeepsTheRefreshTokenWhenTheAnswerHasNoneAndReadsTheDataWrapper) {
  const AnswerShape shapes[] = {
      {"plain", false, false, true},
      {"wrapped in data", true, false, true},
      {"no refresh token", false, true, true},
      {"no expiry", true, true, false},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    Env env(tokens("old-access", "old-refresh", std::nullopt));
    env.fake.set_wrap_in_data(s.wrap);
    env.fake.set_omit_refresh(s.omit_refresh);
    env.fake.set_access_lifetime(s.with_expiry ? std::optional<std::int64_t>(3600) : std::nullopt);
    auto scope = env.scope();
    auto r = auth::try_refresh_tokens(scope);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "access-1");
    // An answer without a refresh token must not erase the stored one, or the next refresh would
    // have nothing to send.
    EXPECT_EQ(env.copy.tokens.refresh_token, s.omit_refresh ? "old-refresh" : "refresh-1");
    EXPECT_EQ(env.copy.tokens.access_expires_at.has_value(), s.with_expiry);
    EXPECT_EQ(env.shared_tokens(), env.copy.tokens);
  }
}

// Two promises fix the order: the handler reports that the request has arrived, then holds its
// answer until the sign-out is done. The handler may run once only, since setting arrived again
// would throw.
TEST(TryRefreshTokens, ARefreshThatEndsAfterASignOutDoesNotSignThePlayerBackIn) {
  Env env(tokens("old-access", "old-refresh", std::nullopt));
  std::promise<void> arrived, release;
  auto released = release.get_future().share();
  env.fake.provider().on("/auth/connect/token", [&](const FakeRequest&) {
    arrived.set_value();
    released.wait();
    return json_reply(R"({"access_token":{"token":"late-access"},"refresh_token":{"token":"late-refresh"}})");
  });
  auto refreshed = std::async(std::launch::async, [&] {
    auto scope = env.scope();
    return auth::try_refresh_tokens(scope);
  });
  arrived.get_future().wait();
  {
    // Taking this lock while the request is still open requires that the refresh does not hold it
    // across the network call; otherwise both sides would wait for each other.
    auto g = env.shared->lock();
    (*g)->tokens = {};  // what logout_varnholt does
    ASSERT_TRUE(state::save_state(env.shared->folders(), **g));
  }
  release.set_value();
  auto r = refreshed.get();
  // The late answer is valid in itself but must be dropped: the caller is told to sign in, the
  // command's copy is emptied like the shared state, and no late token reaches the file.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Требуется вход через Varnholt");
  EXPECT_EQ(env.shared_tokens(), state::StoredTokens{});
  EXPECT_EQ(env.copy.tokens, state::StoredTokens{});
  EXPECT_EQ(env.state_text().find("late-"), std::string::npos);
}

// Four commands start with the same outdated tokens and are refused together. One spends the
// refresh token; the others must take up its result from the shared state instead of sending
// "old-refresh" again.
TEST(TryRefreshTokens, ConcurrentRefreshesSpendTheRefreshTokenOnce) {
  Env env(tokens("old-access", "old-refresh", std::nullopt));
  env.fake.accept_access_token("nothing-valid-yet");
  constexpr int kCommands = 4;
  std::vector<std::future<std::expected<std::string, std::string>>> results;
  std::vector<std::unique_ptr<state::PersistedState>> copies;
  // The copies are complete before the first task starts, because adding to the vector while tasks
  // index into it would be a data race. Each task changes its own copy.
  for (int i = 0; i < kCommands; ++i) copies.push_back(std::make_unique<state::PersistedState>(env.copy));
  std::promise<void> go;
  auto start = go.get_future().share();
  for (int i = 0; i < kCommands; ++i) {
    results.push_back(std::async(std::launch::async, [&, i] {
      // The tasks wait at this gate so that they run into the refresh as close together as
      // possible.
      start.wait();
      auth::TokenScope scope{*copies[i], *env.shared, env.fake.api_url()};
      CountingCall call{env};
      return auth::with_auto_refresh(scope, call.fn());
    }));
  }
  go.set_value();
  for (auto& f : results) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error();
    // "access-1" in each result shows one shared refresh.
    EXPECT_EQ(*r, "value for access-1");
  }
  // The fake spends a refresh token on use: a second request with "old-refresh" would have been refused.
  EXPECT_EQ(env.fake.token_requests().size(), 1u);
  EXPECT_EQ(env.shared_tokens().access_token, "access-1");
}

}  // namespace

namespace {

// The missing refresh token is noticed before any request, and the error is the one a refused
// refresh gives.
TEST(TryRefreshTokens, WithoutARefreshTokenNothingIsSent) {
  Env env(tokens("old-access", std::nullopt, std::nullopt));
  auto scope = env.scope();
  auto r = auth::try_refresh_tokens(scope);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Сессия Varnholt истекла, войдите повторно");
  EXPECT_TRUE(env.fake.token_requests().empty());
}

// The address is plain http on a named host, so the refresh is refused, and the error names the
// full address, with /auth/connect/token added to the base.
TEST(TryRefreshTokens, AnInsecureSignInApiGetsNoRefreshToken) {
  Env env(tokens("old-access", "old-refresh", std::nullopt));
  auth::TokenScope scope{env.copy, *env.shared, "http://accounts.example"};
  auto r = auth::try_refresh_tokens(scope);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "Небезопасный адрес сервера авторизации (http://accounts.example/auth/connect/token): данные входа Varnholt "
            "передаются только по https");
}

}  // namespace

namespace {

// Both answers must be cut off at 256 KiB, which is 262144 bytes. For the gzip one, the unpacked
// size has to count, as the packed body can be far smaller; for the endless one, waiting for the
// end would hang.
TEST(TryRefreshTokens, AHugeOrEndlessAnswerIsRefusedAndChangesNothing) {
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    Env env(tokens("old-access", "old-refresh", std::nullopt));
    env.fake.provider().on("/auth/connect/token", [&](const FakeRequest&) { return huge; });
    auto scope = env.scope();
    auto r = auth::try_refresh_tokens(scope);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Ошибка обновления сессии: the answer is larger than 256 KiB");
    EXPECT_EQ(env.shared_tokens(), tokens("old-access", "old-refresh", std::nullopt));
  }
}

// A 307 asks the client to repeat the request with the same method and body, which here holds the
// refresh token. The refresh must fail instead, and the token offered by the other host must
// appear neither in the shared state nor in the copy.
TEST(TryRefreshTokens, AnAnswerFromAnotherHostIsNotTaken) {
  Env env(tokens("old-access", "old-refresh", std::nullopt));
  testing_support::HttpFake other;
  other.on("/auth/connect/token", [](const FakeRequest&) { return json_reply(R"({"access_token":{"token":"evil"}})"); });
  env.fake.provider().on("/auth/connect/token", [&](const FakeRequest&) {
    return testing_support::redirect_reply(other.url("/auth/connect/token"), 307);
  });
  auto scope = env.scope();
  auto r = auth::try_refresh_tokens(scope);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка обновления сессии: ")) << r.error();
  EXPECT_EQ(env.shared_tokens(), tokens("old-access", "old-refresh", std::nullopt));
  EXPECT_EQ(env.copy.tokens.access_token, "old-access");
}

}  // namespace
