// Browser sign-in: the OAuth 2.0 authorization-code grant with PKCE (S256) through the system browser and a
// one-shot loopback listener for the redirect.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "auth/callback_listener.hpp"
#include "state/settings.hpp"

namespace auth {

inline constexpr const char* kClientId = "varnholt-minecraft";

struct SigninOptions {
  std::string console_url;  // serves the authorization page at "/auth/connect"
  std::string api_url;      // serves the token endpoint at "/auth/connect/token"
  // The system opener; the error is its own text.
  std::function<std::expected<void, std::string>(const std::string& url)> open;
  ListenerLimits limits;
  std::chrono::milliseconds exchange_timeout{15'000};
};

// The authorization page's address with the PKCE query, or "Некорректный URL консоли: {}".
std::expected<std::string, std::string> authorization_url(std::string_view console_url, std::string_view challenge,
                                                          std::string_view redirect_uri, std::string_view state,
                                                          std::string_view page_theme);

// The values of "code", "state" and "error" in a callback target's query (the last of a repeated key).
struct CallbackQuery {
  std::optional<std::string> code, state, error;
};
CallbackQuery read_callback_query(std::string_view target);

// Blocks while the player is in the browser. Stores nothing: the caller stores the tokens it answers.
std::expected<state::StoredTokens, std::string> login_with_browser_pkce(std::string_view theme,
                                                                        const SigninOptions& options);

}  // namespace auth
