// Stand-ins for the Varnholt account provider (the console's authorization page and the token endpoint) and the
// launcher API's session path, on top of HttpFake. Tokens are issued as "access-N" / "refresh-N".
//
//   testing_support::AuthFake fake;
//   endpoints.auth_console_url = fake.console_url(); endpoints.auth_api_url = fake.api_url();
//   settings.mc_auth_url = fake.launcher_url();
//   ... the browser opens the authorization page; the console redirects back with a code ...
//   EXPECT_TRUE(fake.pkce_verified());
//
// Variants are scripted on the HttpFake objects themselves (provider().script(...), launcher().on(...)).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_fake.hpp"

namespace testing_support {

class AuthFake {
 public:
  // How the console's "/auth/connect" answers the browser.
  enum class Console { Approve, Deny, WrongState, EmptyCode, WrongStateThenApprove };

  AuthFake();

  HttpFake& provider() { return provider_; }  // console and token endpoint
  HttpFake& launcher() { return launcher_; }  // the launcher API under mcAuthUrl
  std::string console_url() const { return provider_.base_url(); }
  std::string api_url() const { return provider_.base_url(); }
  std::string launcher_url() const { return launcher_.base_url(); }

  void set_console(Console mode);
  // Lifetime of issued access tokens; nullopt: answers carry no expires_at.
  void set_access_lifetime(std::optional<std::int64_t> seconds);
  void set_wrap_in_data(bool wrap);
  void set_omit_refresh(bool omit);
  // Makes the endpoint valid for a token the test puts into state.json itself.
  void accept_refresh_token(const std::string& token);
  void accept_access_token(const std::string& token);
  // The session record answered for a valid access token (compact JSON).
  void set_session_record(std::string json);
  std::string session_record() const;
  // Whether an Authorization header carries an access token the fake issued or accepts.
  bool accepts(std::string_view authorization) const;

  // What arrived.
  std::vector<std::pair<std::string, std::string>> authorization_query() const;  // decoded, in order
  std::vector<nlohmann::json> token_requests() const;
  bool pkce_verified() const;  // the last code exchange carried the verifier of the challenge it was issued for
  std::string current_access() const;
  std::string current_refresh() const;
  std::vector<std::string> session_bearers() const;  // Authorization values received by the session path

 private:
  FakeReply authorize(const FakeRequest& r);
  FakeReply token(const FakeRequest& r);
  FakeReply session(const FakeRequest& r);
  FakeReply issue();  // with mutex_ held
  bool accepts_locked(std::string_view authorization) const;

  HttpFake provider_;
  HttpFake launcher_;
  mutable std::mutex mutex_;
  Console console_ = Console::Approve;
  int console_visits_ = 0;
  std::optional<std::int64_t> lifetime_ = 3600;
  bool wrap_ = false;
  bool omit_refresh_ = false;
  int serial_ = 0;
  std::map<std::string, std::string> codes_;  // code -> challenge
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<nlohmann::json> token_requests_;
  bool pkce_ok_ = false;
  std::string access_, refresh_;
  std::vector<std::string> valid_access_;
  std::string record_ = R"({"allowed":true,"nickname":"Steve","uuid":"0123456789abcdef0123456789abcdef"})";
  std::vector<std::string> bearers_;
};

}  // namespace testing_support
