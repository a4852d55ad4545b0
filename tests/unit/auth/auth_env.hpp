// A signed-in player against the fakes: shared state with its folders, a working copy and the scope.
#pragma once

#include <sys/stat.h>

#include <memory>

#include "auth/tokens.hpp"
#include "fakes/auth_fake.hpp"
#include "platform/clock.hpp"
#include "support/temp_dir.hpp"

namespace auth_test {

inline state::PersistedState signed_in(const std::string& launcher_url, state::StoredTokens tokens) {
  state::PersistedState p;
  p.settings.mc_auth_url = launcher_url;
  p.tokens = std::move(tokens);
  return p;
}

// copy stands for a command's private snapshot and shared for the application's state. They start
// out equal, so a test can see which of them a refresh has changed.
struct Env {
  testing_support::TempDir dir;
  testing_support::AuthFake fake;
  std::unique_ptr<state::AppState> shared;
  state::PersistedState copy;

  explicit Env(state::StoredTokens tokens) {
    // The fake must know the starting tokens before the first request. A test that wants a 401
    // replaces the accepted access token afterwards.
    if (tokens.access_token) fake.accept_access_token(*tokens.access_token);
    if (tokens.refresh_token) fake.accept_refresh_token(*tokens.refresh_token);
    copy = signed_in(fake.launcher_url(), tokens);
    shared = std::make_unique<state::AppState>(copy, platform::Folders{dir / "config", dir / "data"});
  }
  auth::TokenScope scope() { return auth::TokenScope{copy, *shared, fake.api_url()}; }
  state::StoredTokens shared_tokens() { return (*shared->lock())->tokens; }
  std::filesystem::path state_file() { return dir / "config" / "varnholt-minecraft" / "state.json"; }
  // A file that does not exist reads as empty text.
  std::string state_text() { return std::filesystem::exists(state_file()) ? testing_support::read_text(state_file()) : ""; }
  unsigned state_mode() {
    struct stat st {};
    ::stat(state_file().c_str(), &st);
    // st starts zeroed, so a missing file yields 0 and fails a comparison with 0600.
    return st.st_mode & 0777;
  }
};

// expires_in counts seconds from now and may be negative for a token already expired; nullopt
// leaves the expiry unknown.
inline state::StoredTokens tokens(std::optional<std::string> access, std::optional<std::string> refresh,
                                  std::optional<std::int64_t> expires_in) {
  state::StoredTokens t{std::move(access), std::move(refresh), std::nullopt};
  if (expires_in) t.access_expires_at = platform::unix_now() + *expires_in;
  return t;
}

}  // namespace auth_test
