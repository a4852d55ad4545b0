/*
 * Carries the launcher's token-bearing requests to the server and sorts what comes back.
 * send_with_token refuses an unsuitable address, sends, and reports no HTTP status as an error;
 * json_outcome then turns status and body into Failure, Refused or Answered, and send_for_json
 * chains the two. fetch_mc_session makes its own request, because there a readable session record
 * counts as a result under any status below 500. Each request creates its own client, so calls
 * share no state here.
 */
#include "auth/api.hpp"

#include <chrono>

#include <fmt/format.h>

#include "json/strict.hpp"
#include "net/http.hpp"
#include "net/status.hpp"
#include "net/url.hpp"
#include "platform/fs.hpp"

namespace auth {

std::string trim_base(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

std::expected<void, std::string> check_secret_target(std::string_view url) {
  if (net::is_https_or_loopback(url)) return {};
  return std::unexpected(fmt::format(
      "Небезопасный адрес сервера авторизации ({}): данные входа Varnholt передаются только по https", url));
}

bool same_origin(std::string_view a, std::string_view b) {
  auto x = net::split_url(a), y = net::split_url(b);
  if (!x || !y) return false;
  // Fills in the default before comparing, so an https address without a port equals the same one
  // with 443. Schemes are compared separately, so http on 443 still differs.
  auto port = [](const net::UrlParts& p) {
    if (!p.port.empty()) return p.port;
    return std::string(net::iequals_ascii(p.scheme, "https") ? "443" : "80");
  };
  return net::iequals_ascii(x->scheme, y->scheme) && net::iequals_ascii(x->host, y->host) && port(*x) == port(*y);
}

std::string status_line_text(int status) {
  auto phrase = net::reason_phrase(status);
  return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

std::optional<std::string> error_member(std::string_view body) {
  auto v = json::parse_value(platform::utf8_lossy(body));
  if (!v || !v->is_object()) return std::nullopt;
  auto it = v->find("error");
  if (it == v->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Cuts from the marker to the end: "unexpected end; last read: abc" becomes "unexpected end". A
// message without the marker passes unchanged.
std::string redact_parse_error(std::string message) {
  if (auto pos = message.find("; last read:"); pos != std::string::npos) message.erase(pos);
  return message;
}

std::expected<RawAnswer, std::string> send_with_token(std::string_view base, std::string_view access_token,
                                                      const LauncherRequest& r) {
  std::string url = trim_base(base) + r.path;
  if (auto safe = check_secret_target(url); !safe) return std::unexpected(safe.error());
  auto client = net::HttpClient::create({.timeout = r.timeout});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  net::Request req;
  req.method = r.method;
  req.url = url;
  req.bearer_token = std::string(access_token);
  req.max_body = r.max_answer;
  // encoded_body wins when both are set. It is only a view, so the caller's buffer must stay alive
  // until send returns.
  if (r.encoded_body) req.body_view = r.encoded_body;
  else if (r.body) req.body = json::dump_compact(*r.body);
  auto res = client->send(req);
  if (!res) return std::unexpected(fmt::format("{}: {}", r.send_error, res.error()));
  return RawAnswer{static_cast<std::uint16_t>(res->status), platform::utf8_lossy(res->body)};
}

ApiOutcome<json::Value> json_outcome(const RawAnswer& a, std::string_view default_text,
                                     std::optional<std::string_view> not_json_error, EmptyAnswer empty) {
  using Outcome = ApiOutcome<json::Value>;
  // Tested before the parse result is used, so a 401 with an HTML page is still Refused and keeps
  // its status, even when not_json_error is given.
  if (a.status == 401) return Outcome::refused(401, kSessionExpired);
  const bool success = a.status >= 200 && a.status <= 299;
  auto value = json::parse_value(a.body);
  if (!value) {
    if (success && a.body.empty() && empty == EmptyAnswer::Null) return Outcome::answered(a.status, nullptr);
    // Comes before the split by status: with not_json_error given, an HTML page under 404 is a
    // Failure with status 0; without it the same answer is Refused with 404.
    if (not_json_error) return Outcome::failure(fmt::format("{}: {}", *not_json_error, redact_parse_error(value.error())));
    if (success) return Outcome::failure(kBadServerAnswer);
    return Outcome::refused(a.status, kBadServerAnswer);
  }
  if (!success) {
    // An array or a number only gets a placeholder iterator here; the repeated is_object test
    // keeps it from being read.
    auto it = value->is_object() ? value->find("error") : value->end();
    if (value->is_object() && it != value->end() && it->is_string()) return Outcome::refused(a.status, it->get<std::string>());
    return Outcome::refused(a.status, std::string(default_text));
  }
  return Outcome::answered(a.status, std::move(*value));
}

ApiOutcome<json::Value> send_for_json(std::string_view base, std::string_view access_token,
                                      const LauncherRequest& request, std::string_view default_text,
                                      std::optional<std::string_view> not_json_error, EmptyAnswer empty) {
  auto answer = send_with_token(base, access_token, request);
  if (!answer) return ApiOutcome<json::Value>::failure(answer.error());
  return json_outcome(*answer, default_text, not_json_error, empty);
}

SessionResult fetch_mc_session(std::string_view base_setting, std::string_view access_token) {
  std::string base = trim_base(base_setting);
  std::string url = base + "/api/launcher/session";
  if (auto safe = check_secret_target(url); !safe) return std::unexpected(safe.error());
  auto client = net::HttpClient::create({.timeout = std::chrono::seconds(12)});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  net::Request req;
  req.method = "POST";
  req.url = url;
  req.bearer_token = std::string(access_token);
  req.max_body = kApiAnswerCap;
  auto res = client->send(req);
  if (!res) return std::unexpected(fmt::format("Не удалось связаться с сервером авторизации ({}): {}", base, res.error()));
  auto status = static_cast<std::uint16_t>(res->status);
  std::string body = platform::utf8_lossy(res->body);
  if (status >= 500) {
    // Whatever the body says, a failing server tells nothing about the player's access.
    return std::unexpected(fmt::format("Сервер авторизации временно недоступен ({})", status_line_text(status)));
  }
  // The record is tried before the status is judged: a 403 whose body reads as a record is
  // returned as a value, and the 403 travels with it.
  auto record = parse_session(body);
  if (record) return std::pair{status, std::move(*record)};
  // Only a 401 may lack a readable record: it becomes an expired session with the body's own error
  // text, or the default one. A 200 with an HTML page ends in the error below.
  if (status == 401) return std::pair{status, expired_session(error_member(body).value_or(kSessionExpired))};
  return std::unexpected(
      fmt::format("Некорректный ответ сервера авторизации ({}): {}", status, redact_parse_error(record.error())));
}

}  // namespace auth
