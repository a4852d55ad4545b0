// A signed-in player's command context against the online fake: the launcher API, the token endpoint and a
// recording shell, over temporary folders.
#pragma once

#include <string>

#include "app/command_bodies.hpp"
#include "fakes/online_fake.hpp"
#include "support/command_harness.hpp"

namespace online_test {

inline state::StoredTokens tokens(std::optional<std::string> access, std::optional<std::string> refresh,
                                  std::optional<std::int64_t> expires_at = std::nullopt) {
  return state::StoredTokens{std::move(access), std::move(refresh), expires_at};
}

struct Env {
  testing_support::OnlineFake fake;
  testing_support::CommandHarness h;
  app::Context ctx = h.context();

  // "a1" and "r1" are valid at the fake unless the test says otherwise.
  explicit Env(state::StoredTokens initial = tokens("a1", "r1")) {
    h.config.endpoints.auth_api_url = fake.auth().api_url();
    fake.auth().accept_access_token("a1");
    fake.auth().accept_refresh_token("r1");
    auto g = h.app_state->lock();
    (*g)->settings.mc_auth_url = fake.launcher_url();
    (*g)->tokens = std::move(initial);
  }
  state::StoredTokens shared_tokens() { return (*h.app_state->lock())->tokens; }
  void set_base(std::string base) {
    h.edit_settings([&](state::LauncherSettings& s) { s.mc_auth_url = std::move(base); });
  }
  std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (const auto& c : h.shell.calls_of("open")) out.push_back(c.data);
    return out;
  }
  json::Value value(const commands::Result& r) { return json::Value::parse(*r); }
};

}  // namespace online_test
