// The account tokens: reading the token endpoint's answer, refreshing, and the two refresh wrappers.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "auth/api.hpp"
#include "json/strict.hpp"
#include "state/store.hpp"

namespace auth {

inline constexpr const char* kSignInRequired = "Требуется вход через Varnholt";
inline constexpr const char* kSignInAgain = "Сессия Varnholt истекла, войдите повторно";
inline constexpr const char* kNoAccessToken = "Сервер Varnholt не вернул access_token";
inline constexpr std::int64_t kRefreshMarginSeconds = 60;

// The token endpoint's answer, optionally wrapped in "data": access_token.token (required),
// access_token.expires_at (i64, else absent), refresh_token.token (else absent).
std::expected<state::StoredTokens, std::string> parse_auth_tokens(const json::Value& answer);

// A token answer: two tokens (JWTs of a few KiB at most) and their lifetimes.
inline constexpr std::size_t kTokenAnswerCap = 256 * net::kKiB;

// The token endpoint under the sign-in API address.
std::string token_endpoint(std::string_view auth_api_url);

// What the refresh routines work on: the command's working copy, the shared state (only to store refreshed
// tokens) and the sign-in API address.
struct TokenScope {
  state::PersistedState& copy;
  state::AppState& shared;
  std::string auth_api_url;
};

// The new access token, or an error text. One refresh at a time in the whole process. The new tokens are stored
// in the shared state (and state.json) only while the shared tokens are still the ones the refresh started from:
// a refresh that ends after a sign-out does not sign the player in again. When another refresh or a sign-in
// has already replaced the tokens, those are adopted without a request.
std::expected<std::string, std::string> try_refresh_tokens(TokenScope& scope);

// The access token for a request, refreshed first when it expires within 60 s and a refresh token is stored
// (a failed refresh is not reported); "Требуется вход через Varnholt" when none is stored.
std::expected<std::string, std::string> maybe_proactive_refresh(TokenScope& scope);

// The session record, with one refresh and one retry after a 401.
SessionResult ensure_valid_mc_session(TokenScope& scope);

// One authenticated call of the launcher API with the proactive refresh and one retry after a 401.
template <class T>
using ApiCall = std::function<ApiOutcome<T>(const std::string& base, const std::string& access_token)>;

template <class T>
std::expected<T, std::string> with_auto_refresh(TokenScope& scope, const ApiCall<T>& call) {
  auto token = maybe_proactive_refresh(scope);
  if (!token) return std::unexpected(token.error());
  ApiOutcome<T> outcome = call(scope.copy.settings.mc_auth_url, *token);
  using Form = typename ApiOutcome<T>::Form;
  if (outcome.form == Form::Failure) return std::unexpected(outcome.message);
  if (outcome.status == 401 && scope.copy.tokens.refresh_token) {
    auto fresh = try_refresh_tokens(scope);
    if (!fresh) return std::unexpected(fresh.error());
    outcome = call(scope.copy.settings.mc_auth_url, *fresh);
  }
  if (outcome.form == Form::Answered) return std::move(*outcome.value);
  return std::unexpected(outcome.message);
}

}  // namespace auth
