/*
 * Plays the sign-in server and the session path, with one mutex guarding the scripted settings and
 * the captured traffic. A visit to the authorization route stores the PKCE challenge under a new
 * code and redirects back; the token route then trades that code, or the current refresh token,
 * for a new pair through issue. The session route answers with the stored record when the bearer
 * token is in valid_access_. The setters influence later answers, and the getters return copies of
 * what arrived.
 */
#include "fakes/auth_fake.hpp"

#include <algorithm>
#include <chrono>

#include "auth/pkce.hpp"

namespace testing_support {
namespace {

// Splits at "&" and then at the first "=", decoding both halves. Order and repeated keys are kept:
// "/p?a=1&b" gives (a, 1) and (b, empty), and a target without "?" gives an empty list.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view target) {
  std::vector<std::pair<std::string, std::string>> out;
  auto q = target.find('?');
  if (q == std::string_view::npos) return out;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto eq = pair.find('=');
    out.emplace_back(auth::form_decode(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : auth::form_decode(pair.substr(eq + 1)));
  }
  return out;
}

// The first match wins; a missing key and an empty value look the same to the caller.
std::string value_of(const std::vector<std::pair<std::string, std::string>>& q, std::string_view key) {
  for (const auto& [k, v] : q)
    if (k == key) return v;
  return {};
}

}  // namespace

// The handlers capture this, so the object must stay at its address for as long as the servers can
// call them.
AuthFake::AuthFake() {
  provider_.on("/auth/connect", [this](const FakeRequest& r) { return authorize(r); });
  provider_.on("/auth/connect/token", [this](const FakeRequest& r) { return token(r); });
  launcher_.on("/api/launcher/session", [this](const FakeRequest& r) { return session(r); });
}

void AuthFake::set_console(Console mode) {
  std::lock_guard l(mutex_);
  console_ = mode;
}
void AuthFake::set_access_lifetime(std::optional<std::int64_t> seconds) {
  std::lock_guard l(mutex_);
  lifetime_ = seconds;
}
void AuthFake::set_wrap_in_data(bool wrap) {
  std::lock_guard l(mutex_);
  wrap_ = wrap;
}
void AuthFake::set_omit_refresh(bool omit) {
  std::lock_guard l(mutex_);
  omit_refresh_ = omit;
}
void AuthFake::accept_refresh_token(const std::string& token) {
  std::lock_guard l(mutex_);
  refresh_ = token;
}
// Adds to the accepted tokens instead of replacing them, but the next issue() resets the list to
// its own token alone.
void AuthFake::accept_access_token(const std::string& token) {
  std::lock_guard l(mutex_);
  access_ = token;
  valid_access_.push_back(token);
}
void AuthFake::set_session_record(std::string json) {
  std::lock_guard l(mutex_);
  record_ = std::move(json);
}

std::vector<std::pair<std::string, std::string>> AuthFake::authorization_query() const {
  std::lock_guard l(mutex_);
  return query_;
}
std::vector<nlohmann::json> AuthFake::token_requests() const {
  std::lock_guard l(mutex_);
  return token_requests_;
}
bool AuthFake::pkce_verified() const {
  std::lock_guard l(mutex_);
  return pkce_ok_;
}
std::string AuthFake::current_access() const {
  std::lock_guard l(mutex_);
  return access_;
}
std::string AuthFake::current_refresh() const {
  std::lock_guard l(mutex_);
  return refresh_;
}
std::vector<std::string> AuthFake::session_bearers() const {
  std::lock_guard l(mutex_);
  return bearers_;
}

bool AuthFake::authorized(const FakeRequest& r) const {
  std::lock_guard l(mutex_);
  std::string auth = r.header("authorization").value_or("");
  return std::any_of(valid_access_.begin(), valid_access_.end(), [&](const auto& t) { return auth == "Bearer " + t; });
}

FakeReply AuthFake::authorize(const FakeRequest& r) {
  std::lock_guard l(mutex_);
  query_ = parse_query(r.target);
  std::string redirect = value_of(query_, "redirect_uri");
  std::string state = value_of(query_, "state");
  // serial_ is shared with issue, so on a new fake the first visit yields code-1 and the exchange
  // that follows yields access-2 and refresh-2.
  std::string code = "code-" + std::to_string(++serial_);
  // Stored whatever the console mode is, so a code sent along with a forged state could still be
  // exchanged.
  codes_[code] = value_of(query_, "code_challenge");
  Console mode = console_;
  // Resolved to a plain mode before the switch: the first visit gets the wrong state, later ones
  // are approved. That is why the matching case below has nothing to do.
  if (mode == Console::WrongStateThenApprove) mode = console_visits_++ == 0 ? Console::WrongState : Console::Approve;
  std::string location;
  switch (mode) {
    case Console::Approve: location = redirect + "?code=" + code + "&state=" + auth::form_encode(state); break;
    case Console::Deny:
      location = redirect + "?error=access+denied&state=" + auth::form_encode(state);
      break;
    case Console::WrongState: location = redirect + "?code=" + code + "&state=forged"; break;
    case Console::EmptyCode: location = redirect + "?code=&state=" + auth::form_encode(state); break;
    case Console::WrongStateThenApprove: break;
  }
  return redirect_reply(location);
}

// Replaces both tokens and narrows valid_access_ to the new one, so earlier access tokens get 401
// from then on. refresh_ moves on even when the answer omits it.
FakeReply AuthFake::issue() {
  ++serial_;
  access_ = "access-" + std::to_string(serial_);
  refresh_ = "refresh-" + std::to_string(serial_);
  valid_access_ = {access_};
  nlohmann::json answer = {{"access_token", {{"token", access_}}}};
  if (lifetime_) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // An absolute time in Unix seconds: a lifetime of 3600 set at 1000 gives 4600, and a negative
    // lifetime gives a token that has already expired.
    answer["access_token"]["expires_at"] = now.count() + *lifetime_;
  }
  if (!omit_refresh_) answer["refresh_token"] = {{"token", refresh_}};
  if (wrap_) answer = {{"data", answer}};
  return json_reply(answer.dump());
}

FakeReply AuthFake::token(const FakeRequest& r) {
  std::lock_guard l(mutex_);
  // With exceptions off, malformed JSON becomes a discarded value. It is still logged in
  // token_requests_ and then refused as a non-object.
  auto body = nlohmann::json::parse(r.body, nullptr, false);
  token_requests_.push_back(body);
  if (!body.is_object()) return json_reply(R"({"error":"invalid_request"})", 400);
  std::string grant = body.value("grant_type", "");
  if (grant == "authorization_code") {
    auto it = codes_.find(body.value("code", ""));
    if (it == codes_.end() || body.value("client_id", "") != "varnholt-minecraft")
      return json_reply(R"({"error":"invalid_grant"})", 400);
    // Hashes the verifier and compares it with the challenge saved by authorize. The code is
    // erased before the result is examined, so a wrong verifier uses it up as well.
    pkce_ok_ = auth::s256_challenge(body.value("code_verifier", "")) == it->second;
    codes_.erase(it);  // a code is good once
    if (!pkce_ok_) return json_reply(R"({"error":"invalid_grant"})", 400);
    return issue();
  }
  if (grant == "refresh_token") {
    // The empty check matters before any token exists: a request without refresh_token reads as ""
    // and would otherwise match.
    if (refresh_.empty() || body.value("refresh_token", "") != refresh_)
      return json_reply(R"({"error":"invalid_grant"})", 400);
    return issue();  // the old refresh token is spent
  }
  return json_reply(R"({"error":"unsupported_grant_type"})", 400);
}

FakeReply AuthFake::session(const FakeRequest& r) {
  std::lock_guard l(mutex_);
  std::string auth = r.header("authorization").value_or("");
  // Logged before the check, so refused requests appear too, with an empty string where the header
  // was absent.
  bearers_.push_back(auth);
  for (const auto& t : valid_access_)
    if (auth == "Bearer " + t) return json_reply(record_);
  return json_reply(R"({"error":"Сессия Varnholt истекла"})", 401);
}

}  // namespace testing_support
