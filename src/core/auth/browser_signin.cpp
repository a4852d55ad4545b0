/*
 * Signs the player in through the browser with the PKCE authorization-code flow.
 * login_with_browser_pkce makes the one-time values, listens on loopback, opens the page address
 * built by authorization_url and waits for a callback; read_callback_query serves both to match
 * its state and to take out the code. exchange_code then trades the code for tokens, and only
 * after that is the waiting tab answered. The listener must be bound first, because its port is
 * part of the redirect address that goes into both the page address and the exchange. Tokens are
 * returned to the caller, not stored here.
 */
#include "auth/browser_signin.hpp"

#include <fmt/format.h>

#include "auth/api.hpp"
#include "auth/pkce.hpp"
#include "auth/result_page.hpp"
#include "auth/tokens.hpp"
#include "json/strict.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "platform/fs.hpp"

namespace auth {
namespace {

constexpr const char* kCancelledPage = "Вход был отменён. Можете закрыть вкладку.";
constexpr const char* kBadStatePage = "Некорректный state-параметр авторизации.";
constexpr const char* kNoCodePage = "Код авторизации не получен.";
constexpr const char* kSuccessPage = "Вы подключили учётную запись. Можно вернуться в лаунчер";
constexpr const char* kExchangeFailedPage = "Не удалось завершить вход. Вернитесь в лаунчер.";
constexpr std::size_t kBodyInError = 300;

// At most `limit` bytes, never cutting a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped; while it is a continuation byte, the cut moves back
  // to the start of that character. With limit 3, "abя" (4 bytes) is cut at 2 and gives "ab…"; the
  // ellipsis comes on top of the limit.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

std::expected<state::StoredTokens, std::string> exchange_code(const SigninOptions& o, const std::string& code,
                                                              const std::string& verifier,
                                                              const std::string& redirect_uri) {
  std::string url = token_endpoint(o.api_url);
  if (auto safe = check_secret_target(url); !safe) return std::unexpected(safe.error());
  auto client = net::HttpClient::create({.timeout = o.exchange_timeout});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  json::Value body = json::Value::object();  // keys go out sorted, which is the order the provider expects
  body["client_id"] = kClientId;
  body["code"] = code;
  // Only the challenge, a hash of this verifier, went through the browser. The provider hashes the
  // verifier and compares, so a code without it buys nothing.
  body["code_verifier"] = verifier;
  body["grant_type"] = "authorization_code";
  // Must be the same string the authorization page was given; OAuth has the provider compare the
  // two.
  body["redirect_uri"] = redirect_uri;
  net::Request req;
  req.method = "POST";
  req.url = url;
  req.body = json::dump_compact(body);
  req.max_body = kTokenAnswerCap;
  auto res = client->send(req);
  if (!res) return std::unexpected(fmt::format("Ошибка обмена токена Varnholt: {}", res.error()));
  // Compared before status or body is looked at, so tokens served by another origin after a
  // redirect are not accepted.
  if (!same_origin(res->effective_url, url))
    return std::unexpected(fmt::format("Ошибка обмена токена Varnholt: {}", kRedirectedElsewhere));
  std::string text = platform::utf8_lossy(res->body);
  if (res->status < 200 || res->status > 299)
    return std::unexpected(fmt::format("Varnholt отклонил авторизацию ({}): {}", status_line_text(res->status),
                                       cut_utf8(std::move(text), kBodyInError)));
  auto value = json::parse_value(text);
  if (!value)
    return std::unexpected(fmt::format("Ошибка разбора ответа авторизации: {}", redact_parse_error(value.error())));
  return parse_auth_tokens(*value);
}

}  // namespace

std::expected<std::string, std::string> authorization_url(std::string_view console_url, std::string_view challenge,
                                                          std::string_view redirect_uri, std::string_view state,
                                                          std::string_view theme) {
  std::string page = trim_base(console_url) + "/auth/connect";
  auto parts = net::split_url(page);
  // The result goes to o.open, so anything but http or https with a host stops here.
  if (!parts || parts->host.empty() ||
      !(net::iequals_ascii(parts->scheme, "https") || net::iequals_ascii(parts->scheme, "http")))
    return std::unexpected(fmt::format("Некорректный URL консоли: {}", "relative URL without a base"));
  // A query appended after "#" would belong to the fragment, which browsers do not send to the
  // server.
  if (parts->rest.find('#') != std::string::npos)
    return std::unexpected(fmt::format("Некорректный URL консоли: {}", "unexpected fragment"));
  std::string q = fmt::format("client_id={}&code_challenge={}&code_challenge_method=S256&redirect_uri={}&state={}",
                              form_encode(kClientId), form_encode(challenge), form_encode(redirect_uri),
                              form_encode(state));
  if (theme == "light" || theme == "dark") q += "&theme=" + form_encode(theme);
  return page + (parts->rest.find('?') == std::string::npos ? "?" : "&") + q;
}

CallbackQuery read_callback_query(std::string_view target) {
  CallbackQuery out;
  auto qpos = target.find('?');
  if (qpos == std::string_view::npos) return out;
  std::string_view query = target.substr(qpos + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // Drops the pair and its "&"; the last pair has none, so min keeps the cut within the view.
    // For "code=a&state=b" the first pass removes 7 characters, the second min(7, 8) = 7.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    // Split first, decoded after, so an encoded "&" or "=" inside a value stays data. A key
    // without "=" counts as present with an empty value, and a repeated key keeps its last one.
    std::string key = form_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (key == "code") out.code = std::move(value);
    else if (key == "state") out.state = std::move(value);
    else if (key == "error") out.error = std::move(value);
  }
  return out;
}

std::expected<state::StoredTokens, std::string> login_with_browser_pkce(std::string_view theme_setting,
                                                                        const SigninOptions& o) {
  const std::string verifier = random_verifier();
  const std::string challenge = s256_challenge(verifier);
  const std::string state = random_state();
  const std::string theme = page_theme(theme_setting);

  // The code and the tokens it buys travel only over https or to a loopback host: refuse before any browser opens.
  if (auto safe = check_secret_target(token_endpoint(o.api_url)); !safe) return std::unexpected(safe.error());
  auto listener = CallbackListener::bind_loopback();
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", listener->port());
  auto page = authorization_url(o.console_url, challenge, redirect_uri, state, theme);
  if (!page) return std::unexpected(page.error());
  if (auto opened = o.open(*page); !opened)
    return std::unexpected(fmt::format("Не удалось открыть браузер для входа: {}", opened.error()));
  if (auto nb = listener->set_nonblocking(); !nb) return std::unexpected(nb.error());

  // Nothing a callback says is believed before its state matches: a forged or stale one gets the failure page
  // and the wait goes on.
  auto matches = [&](std::string_view target) {
    // A callback with no state at all fails here too, so a stray browser request does not end the
    // wait.
    auto q = read_callback_query(target);
    return q.state && *q.state == state;
  };
  auto request = listener->wait(o.limits, matches, callback_html(PageKind::Failure, kBadStatePage, theme));
  if (!request) return std::unexpected(request.error());
  // The assignment destroys the held listener; the accepted connection lives in `request` and can
  // still be answered.
  listener = std::unexpected(std::string());  // the callback has decided: no further connections

  auto q = read_callback_query(request->target);
  auto answer = [&](std::string_view status, const std::string& body) {
    // release gives the connection away, so `answer` may run only once; each path below calls it
    // exactly once before returning.
    respond_http(request->connection.release(), status, body);
  };
  // Presence decides, not content: a bare "error" key ends the sign-in, even when a code came with
  // it.
  if (q.error) {
    answer("400 Bad Request", callback_html(PageKind::Failure, kCancelledPage, theme));
    return std::unexpected(fmt::format("Вход отклонён: {}", *q.error));
  }
  // "code=" yields an empty value and is treated like a missing code, so no exchange is attempted.
  if (!q.code || q.code->empty()) {
    answer("400 Bad Request", callback_html(PageKind::Failure, kNoCodePage, theme));
    return std::unexpected("Код авторизации отсутствует");
  }
  // The tab waits for the exchange, so it never says "signed in" when the launcher is not.
  auto tokens = exchange_code(o, *q.code, verifier, redirect_uri);
  if (!tokens) {
    answer("502 Bad Gateway", callback_html(PageKind::Failure, kExchangeFailedPage, theme));
    return tokens;
  }
  answer("200 OK", callback_html(PageKind::Success, kSuccessPage, theme));
  return tokens;
}

}  // namespace auth
