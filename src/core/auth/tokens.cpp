#include "auth/tokens.hpp"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "net/http.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"

namespace auth {

std::expected<state::StoredTokens, std::string> parse_auth_tokens(const json::Value& answer) {
  // When "data" is present it is the only place searched, whatever its type: {"data": null} ends
  // in kNoAccessToken even if an access_token stands beside it.
  const json::Value* root = &answer;
  if (answer.is_object()) {
    if (auto it = answer.find("data"); it != answer.end()) root = &*it;
  }
  if (!root->is_object()) return std::unexpected(kNoAccessToken);
  auto access = root->find("access_token");
  if (access == root->end() || !access->is_object()) return std::unexpected(kNoAccessToken);
  auto token = access->find("token");
  if (token == access->end() || !token->is_string()) return std::unexpected(kNoAccessToken);
  state::StoredTokens t;
  t.access_token = token->get<std::string>();
  if (auto exp = access->find("expires_at"); exp != access->end()) {
    // is_number_integer is also true for unsigned numbers, so this branch takes only signed ones.
    // An unsigned value is kept up to INT64_MAX; 9223372036854775808 is one too large and leaves
    // the expiry absent, as do fractions and strings.
    if (exp->is_number_integer() && !exp->is_number_unsigned()) {
      t.access_expires_at = exp->get<std::int64_t>();
    } else if (exp->is_number_unsigned() && exp->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
      t.access_expires_at = static_cast<std::int64_t>(exp->get<std::uint64_t>());
    }
  }
  if (auto refresh = root->find("refresh_token"); refresh != root->end() && refresh->is_object()) {
    if (auto rt = refresh->find("token"); rt != refresh->end() && rt->is_string()) t.refresh_token = rt->get<std::string>();
  }
  return t;
}

std::string token_endpoint(std::string_view auth_api_url) { return trim_base(auth_api_url) + "/auth/connect/token"; }

namespace {

// Refresh tokens are often single-use: two refreshes racing with the same one would sign the player out.
std::mutex& refresh_serial() {
  static std::mutex m;
  return m;
}

enum class Shared { Unchanged, SignedOut, Replaced, Unavailable };

// When the shared tokens are no longer the working copy's, the copy takes the shared ones.
Shared adopt_if_changed(TokenScope& scope) {
  // The lock is held until return, so the comparison and the copy see the same shared tokens.
  auto g = scope.shared.lock();
  if (!g) return Shared::Unavailable;
  const state::StoredTokens& now = (*g)->tokens;
  if (now == scope.copy.tokens) return Shared::Unchanged;
  scope.copy.tokens = now;
  return now.access_token ? Shared::Replaced : Shared::SignedOut;
}

}  // namespace

std::expected<std::string, std::string> try_refresh_tokens(TokenScope& scope) {
  if (!scope.copy.tokens.refresh_token) return std::unexpected(kSignInAgain);
  std::lock_guard serial(refresh_serial());

  // Another command's refresh, a sign-in or a sign-out may have happened since the copy was taken.
  // Newer shared tokens are used instead of spending the refresh token again.
  switch (adopt_if_changed(scope)) {
    case Shared::SignedOut: return std::unexpected(kSignInRequired);
    case Shared::Replaced: return *scope.copy.tokens.access_token;
    case Shared::Unchanged:
    case Shared::Unavailable: break;
  }
  const state::StoredTokens baseline = scope.copy.tokens;
  const std::string sent_refresh = *scope.copy.tokens.refresh_token;

  std::string url = token_endpoint(scope.auth_api_url);
  if (auto safe = check_secret_target(url); !safe) return std::unexpected(safe.error());
  auto client = net::HttpClient::create({.timeout = std::chrono::seconds(15)});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  json::Value body = json::Value::object();
  body["grant_type"] = "refresh_token";
  body["refresh_token"] = sent_refresh;
  net::Request req;
  req.method = "POST";
  req.url = url;
  req.body = json::dump_compact(body);
  req.max_body = kTokenAnswerCap;
  auto res = client->send(req);
  if (!res) return std::unexpected(fmt::format("Ошибка обновления сессии: {}", res.error()));
  // Tokens are taken only from the sign-in API itself, never from wherever a redirect led.
  if (!same_origin(res->effective_url, url))
    return std::unexpected(fmt::format("Ошибка обновления сессии: {}", kRedirectedElsewhere));
  if (res->status < 200 || res->status > 299) return std::unexpected(kSignInAgain);
  auto value = json::parse_value(platform::utf8_lossy(res->body));
  if (!value) return std::unexpected(fmt::format("Ошибка разбора ответа refresh: {}", redact_parse_error(value.error())));
  auto fresh = parse_auth_tokens(*value);
  if (!fresh) return std::unexpected(fresh.error());
  if (!fresh->refresh_token) fresh->refresh_token = sent_refresh;

  {
    auto g = scope.shared.lock();
    if (g) {
      state::StoredTokens& now = (*g)->tokens;
      if (now != baseline) {
        // Signed out or signed in again while the request was under way: that decision stands.
        scope.copy.tokens = now;
        if (!now.access_token) return std::unexpected(kSignInRequired);
        return *now.access_token;
      }
      now = *fresh;
      (void)state::save_state(scope.shared.folders(), **g);  // a failed save is not the refresh's failure
    }
  }
  scope.copy.tokens = *fresh;
  return *fresh->access_token;
}

std::expected<std::string, std::string> maybe_proactive_refresh(TokenScope& scope) {
  // A reference, not a snapshot: try_refresh_tokens may change these tokens.
  const auto& t = scope.copy.tokens;
  // With the 60-second margin and a clock at 1000, an expiry of 1060 is refreshed and 1061 is not.
  // Without a known expiry nothing is refreshed here, and a 401 later triggers it instead.
  if (t.access_expires_at && t.refresh_token && *t.access_expires_at <= platform::unix_now() + kRefreshMarginSeconds) {
    if (auto fresh = try_refresh_tokens(scope)) return *fresh;
  }
  // After a failed refresh the copy's current token is still tried. If the refresh found a
  // sign-out, the copy was emptied and this ends in kSignInRequired.
  if (scope.copy.tokens.access_token) return *scope.copy.tokens.access_token;
  return std::unexpected(kSignInRequired);
}

SessionResult ensure_valid_mc_session(TokenScope& scope) {
  auto token = maybe_proactive_refresh(scope);
  if (!token) return std::unexpected(token.error());
  auto first = fetch_mc_session(scope.copy.settings.mc_auth_url, *token);
  if (!first) return first;
  // A 401 without a refresh token is passed back as an ordinary result, so callers must check the
  // status themselves.
  if (first->first != 401 || !scope.copy.tokens.refresh_token) return first;
  auto fresh = try_refresh_tokens(scope);
  if (!fresh) return std::unexpected(fresh.error());
  // The second answer is final, even when it is another 401.
  return fetch_mc_session(scope.copy.settings.mc_auth_url, *fresh);
}

}  // namespace auth
