/*
 * Drives the whole browser sign-in over real loopback sockets, with a fake console and token
 * endpoint on the other side. The login call runs its listener while a script, started by the
 * opener callback, plays the browser on a second thread. Scripts either navigate like a browser or
 * send raw bytes to imitate broken and hostile clients. The login result and the page the script
 * received are then compared, usually together with the token requests the fake recorded. Data
 * written by a script is read only after its future has been waited for. The remaining tests check
 * the PKCE, query and address helpers directly.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "auth/browser_signin.hpp"
#include "auth/pkce.hpp"
#include "auth/result_page.hpp"
#include "fakes/auth_fake.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

using namespace std::chrono_literals;
using testing_support::AuthFake;
using testing_support::FakeRequest;
using testing_support::json_reply;
using testing_support::status_reply;

namespace {

// Returns a connected socket that the caller must close, or -1 when nothing accepts on the port.
int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Ten seconds without data end a read, so a listener that neither answers nor closes cannot hang
  // the test.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends `bytes` and reads the whole answer.
std::string send_raw(std::uint16_t port, std::string_view bytes) {
  int fd = connect_loopback(port);
  // A marker instead of an empty string, because "" stands for a connection that was made but got
  // no answer.
  if (fd < 0) return "<no connection>";
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  // Reads until the peer closes or a read fails, so the answer needs no length parsing. Whatever
  // arrived before that is returned.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

std::string query_value(const std::string& url, std::string_view key) {
  return auth::read_callback_query("/callback" + url.substr(url.find('?'))).state && key == "state"
             ? *auth::read_callback_query("/callback" + url.substr(url.find('?'))).state
             : std::string();
}

// The number conversion stops at the first character that is not a digit: in "%3A5%2Fcallback" it
// reads 5 and stops at the '%' of the encoded slash. The marker must be present in the address.
std::uint16_t port_of_redirect(const std::string& auth_url) {
  std::string marker = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
  auto at = auth_url.find(marker);
  return static_cast<std::uint16_t>(std::stoi(auth_url.substr(at + marker.size())));
}

// Plays the browser: the opener hands over the address; `script` runs on its own thread with it.
struct Browser {
  std::promise<std::string> opened;
  std::future<std::string> page;  // what the final navigation showed
  // Must be set before the login call, since the opener starts it.
  std::function<std::string(const std::string& url)> script;

  // The opener keeps a pointer to this object, so it must stay in place until the login call
  // returns. The future comes from std::async, so its destructor waits for the script; declaring
  // the fake before the browser keeps the fake alive during that wait.
  auth::SigninOptions options(const AuthFake& fake) {
    auth::SigninOptions o;
    o.console_url = fake.console_url();
    o.api_url = fake.api_url();
    o.open = [this](const std::string& url) -> std::expected<void, std::string> {
      // The script needs its own thread: the opener has to return before the login can go on to
      // answer the connections the script makes.
      page = std::async(std::launch::async, script, url);
      return {};
    };
    return o;
  }
};

// A real navigation: the console redirects back to the listener, which answers the page.
std::string navigate(const std::string& url) {
  // The client follows the console's redirect, so the result is the listener's page with its
  // status in front, such as "200 <html…".
  auto client = net::HttpClient::create({.timeout = 30s});
  auto res = client->send({.url = url});
  return res ? std::to_string(res->status) + " " + res->body : "error: " + res.error();
}

TEST(BrowserSignin, SignsInWithPkceAndExchangesTheCodeBeforeThePageSaysSo) {
  AuthFake fake;
  Browser browser;
  std::string opened_url;
  browser.script = [&](const std::string& url) {
    // Written on the script's thread and read by the test only after `page.get()`, which orders
    // the two accesses.
    opened_url = url;
    return navigate(url);
  };
  auto tokens = auth::login_with_browser_pkce("dark", browser.options(fake));
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, fake.current_access());
  EXPECT_EQ(tokens->refresh_token, fake.current_refresh());
  EXPECT_TRUE(tokens->access_expires_at);
  EXPECT_TRUE(fake.pkce_verified());

  std::string page = browser.page.get();
  EXPECT_TRUE(page.starts_with("200 ")) << page.substr(0, 200);
  EXPECT_NE(page.find("Успешный вход"), std::string::npos);
  EXPECT_NE(page.find("Вы подключили учётную запись. Можно вернуться в лаунчер"), std::string::npos);
  EXPECT_NE(page.find("data-theme=\"dark\""), std::string::npos);

  // The authorization address: six keys in order, the redirect percent-encoded.
  auto q = fake.authorization_query();
  std::vector<std::string> keys;
  for (const auto& kv : q) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "redirect_uri",
                                            "state", "theme"}));
  EXPECT_EQ(q[0].second, "varnholt-minecraft");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, base64url without padding
  // takes 43 characters.
  EXPECT_EQ(q[1].second.size(), 43u);
  EXPECT_EQ(q[2].second, "S256");
  EXPECT_EQ(q[4].second.size(), 43u);
  EXPECT_EQ(q[5].second, "dark");
  EXPECT_TRUE(opened_url.starts_with(fake.console_url() + "/auth/connect?client_id=varnholt-minecraft&code_challenge="));
  std::uint16_t port = port_of_redirect(opened_url);
  EXPECT_EQ(q[3].second, "http://127.0.0.1:" + std::to_string(port) + "/callback");

  // The exchange: five members in order, the redirect plain and the same.
  auto requests = fake.token_requests();
  ASSERT_EQ(requests.size(), 1u);
  std::vector<std::string> members;
  for (auto it = requests[0].begin(); it != requests[0].end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"client_id", "code", "code_verifier", "grant_type", "redirect_uri"}));
  EXPECT_EQ(requests[0]["grant_type"], "authorization_code");
  EXPECT_EQ(requests[0]["redirect_uri"], q[3].second);
  EXPECT_EQ(requests[0]["code_verifier"].get<std::string>().size(), 64u);
  auto raw = fake.provider().requests_to("/auth/connect/token")[0];
  EXPECT_FALSE(raw.header("authorization"));
  EXPECT_EQ(raw.header("content-type"), "application/json");
}

TEST(BrowserSignin, SystemThemeSendsNoThemeKey) {
  // All three must give an address without a theme key. "Dark" shows that the match is
  // case-sensitive, "sepia" that an unknown name is dropped instead of passed on.
  for (const char* theme : {"system", "Dark", "sepia"}) {
    SCOPED_TRACE(theme);
    // The console address ends in a slash, and the expected result has a single slash before
    // "auth".
    auto url = auth::authorization_url("https://console.example/", "CH", "http://127.0.0.1:5/callback", "ST",
                                       auth::page_theme(theme));
    ASSERT_TRUE(url);
    EXPECT_EQ(*url,
              "https://console.example/auth/connect?client_id=varnholt-minecraft&code_challenge=CH&"
              "code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&state=ST");
  }
  auto bad = auth::authorization_url("console.example", "CH", "r", "ST", "system");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Некорректный URL консоли: ")) << bad.error();
}

TEST(BrowserSignin, HostileAndStrayConnectionsNeitherEndNorHangTheSignIn) {
  AuthFake fake;
  Browser browser;
  std::atomic<bool> stop{false};
  std::vector<std::string> answers;
  std::thread dripper;
  // The order matters: the idle and the dripping connection are opened first and stay open while
  // seven further requests are sent, each waiting for its end. Only then does the real navigation
  // follow, so it has to succeed beside both.
  browser.script = [&](const std::string& url) {
    std::uint16_t port = port_of_redirect(url);
    std::string state = query_value(url, "state");
    // A connection that never sends anything, and one that never finishes its request line.
    int idle = connect_loopback(port);
    dripper = std::thread([&stop, port, state] {
      int fd = connect_loopback(port);
      // The line carries the right state but never gets its line end. With a 43-character state it
      // has 70 bytes, so at 50 ms each it trickles for about 3.5 seconds, and the connection then
      // stays open until `stop`.
      std::string line = "GET /callback?code=x&state=" + state;
      for (std::size_t i = 0; !stop && i < line.size(); ++i) {
        ::send(fd, &line[i], 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(50ms);
      }
      while (!stop) std::this_thread::sleep_for(20ms);
      ::close(fd);
    });
    answers.push_back(send_raw(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"));
    answers.push_back(send_raw(port, "GET\r\n\r\n"));
    answers.push_back(send_raw(port, "GET /callback?error=forged&state=wrong HTTP/1.1\r\n\r\n"));
    answers.push_back(send_raw(port, "GET /callback?code=evil HTTP/1.1\r\n\r\n"));
    answers.push_back(send_raw(port, "GET /cb HTTP/1.1\r\n\r\n"));
    // These 9006 bytes without a line end exceed the default line bound of 8192.
    answers.push_back(send_raw(port, "GET /x" + std::string(9000, 'h')));
    answers.push_back(send_raw(port, "GET /\xff\xfe HTTP/1.1\r\n\r\n"));
    std::string page = navigate(url);
    ::close(idle);
    return page;
  };
  auto options = browser.options(fake);
  // Generous limits: if any stray connection held the wait, the sign-in would run into the deadline.
  options.limits.per_connection = 120s;
  // Shorter than the limit per connection, so a stray connection that blocked the wait could not
  // time out first and hide the problem.
  options.limits.deadline = 60s;
  auto tokens = auth::login_with_browser_pkce("light", options);
  // Has to come before the join, since the dripper loops until it sees this flag. The join in turn
  // has to come before the first fatal check: returning from the test with a joinable thread would
  // terminate the process.
  stop = true;
  std::string page = browser.page.get();
  if (dripper.joinable()) dripper.join();
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_NE(page.find("Успешный вход"), std::string::npos);
  ASSERT_EQ(answers.size(), 7u);
  // The icon request, the bare GET and the unknown path /cb all get the plain 404, whose nine-byte
  // body matches the length header.
  for (int i : {0, 1, 4}) {
    EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 404 Not Found\r\n")) << i;
    EXPECT_NE(answers[i].find("Content-Length: 9\r\n"), std::string::npos);
    EXPECT_TRUE(answers[i].ends_with("\r\n\r\nNot found"));
  }
  // One callback has a wrong state and an error, the other a code but no state. Both are refused
  // for the state, so neither the error nor the code takes effect.
  for (int i : {2, 3}) {
    EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 400 Bad Request\r\n")) << i;
    EXPECT_NE(answers[i].find("Некорректный state-параметр авторизации."), std::string::npos);
  }
  EXPECT_EQ(answers[5], "");  // an oversized request line is dropped unanswered
  EXPECT_EQ(answers[6], "");  // so is a request line that is not text
  // The forged callbacks reached no token request.
  EXPECT_EQ(fake.token_requests().size(), 1u);
}

// What the console's redirect says, fetched without following it: the listener's callback target.
std::string callback_target(const AuthFake& fake, const std::string& authorization_url) {
  // Uses a raw request because the HTTP client would follow the redirect. The target runs from
  // "/callback?" to the end of its header line, which lets a caller send it to the listener with
  // headers of its own.
  auto parts = net::split_url(authorization_url);
  std::string answer = send_raw(static_cast<std::uint16_t>(std::stoi(parts->port)),
                                "GET " + authorization_url.substr(fake.console_url().size()) +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto at = answer.find("/callback?");
  return answer.substr(at, answer.find("\r\n", at) - at);
}

// A browser sends its cookies for 127.0.0.1 along, however many the player's other local pages set.
TEST(BrowserSignin, ACallbackWithAHeadFarOverTheLineBoundSignsIn) {
  AuthFake fake;
  Browser browser;
  browser.script = [&](const std::string& url) {
    // Grows past 16 KiB, twice the default line bound, to show that the bound applies to the
    // request line and not to the whole head. The current length gives every cookie its own name:
    // the first is c0 and adds 105 bytes, so the next is c105.
    std::string cookies;
    while (cookies.size() < 16 * 1024) cookies += fmt::format("c{}={}; ", cookies.size(), std::string(100, 'v'));
    return send_raw(port_of_redirect(url), "GET " + callback_target(fake, url) +
                                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\n"
                                               "Cookie: " + cookies + "\r\nAccept: text/html\r\n\r\n");
  };
  auto options = browser.options(fake);
  // Far below the default of 300 seconds, so a callback that is not accepted fails the test
  // quickly.
  options.limits.deadline = 20s;
  auto tokens = auth::login_with_browser_pkce("light", options);
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->access_token, fake.current_access());
  std::string page = browser.page.get();
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page.substr(0, 200);
  EXPECT_NE(page.find("Успешный вход"), std::string::npos);
}

TEST(BrowserSignin, TheDeadlineHoldsAgainstAClientThatDripsBytes) {
  AuthFake fake;
  Browser browser;
  std::atomic<bool> stop{false};
  browser.script = [&](const std::string& url) {
    int fd = connect_loopback(port_of_redirect(url));
    // A byte every 20 ms means the client is never silent for long, so a timeout restarted by each
    // read would not end the wait. The count caps the script at roughly 20 seconds if `stop` is
    // not set.
    for (int i = 0; !stop && i < 1000; ++i) {
      ::send(fd, "G", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
    return std::string();
  };
  auto options = browser.options(fake);
  // Much shorter than the limit per connection, so only the overall deadline can end this sign-in
  // in time.
  options.limits.deadline = 1500ms;
  options.limits.per_connection = 120s;
  // Runs on another thread so that the test can put its own bound of 15 seconds on the call.
  auto signin = std::async(std::launch::async, [&] { return auth::login_with_browser_pkce("system", options); });
  ASSERT_EQ(signin.wait_for(15s), std::future_status::ready);
  auto r = signin.get();
  // Ends the script early; it would otherwise keep sending until its round count is used up.
  stop = true;
  browser.page.wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Время ожидания входа истекло");
}

struct DecisionCase {
  const char* name;
  AuthFake::Console console;
  // Empty means that the sign-in must succeed.
  std::string error;
  const char* page_text;
  // Zero for the cancelled and the empty-code rows: both are decided from the callback alone,
  // before any exchange.
  std::size_t token_requests;
};

TEST(BrowserSignin, ACallbackWithTheRightStateDecides) {
  const DecisionCase cases[] = {
      {"cancelled", AuthFake::Console::Deny, "Вход отклонён: access denied", "Вход был отменён. Можете закрыть вкладку.", 0},
      {"empty code", AuthFake::Console::EmptyCode, "Код авторизации отсутствует", "Код авторизации не получен.", 0},
      {"forged then real", AuthFake::Console::WrongStateThenApprove, "", "Успешный вход", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFake fake;
    fake.set_console(c.console);
    Browser browser;
    browser.script = [&](const std::string& url) {
      // In the forged-then-real row this first visit ends on the state error page while the login
      // keeps waiting. Visiting the same address again makes the console approve, and that second
      // page is the one returned.
      std::string first = navigate(url);
      if (c.console != AuthFake::Console::WrongStateThenApprove) return first;
      EXPECT_NE(first.find("Некорректный state-параметр авторизации."), std::string::npos);
      return navigate(url);
    };
    auto options = browser.options(fake);
    options.limits.deadline = 30s;
    auto r = auth::login_with_browser_pkce("light", options);
    std::string page = browser.page.get();
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_TRUE(page.starts_with("400 ")) << page.substr(0, 100);
      EXPECT_NE(page.find("Не удалось войти"), std::string::npos);
    }
    EXPECT_NE(page.find(c.page_text), std::string::npos);
    EXPECT_EQ(fake.token_requests().size(), c.token_requests);
  }
}

TEST(BrowserSignin, AForgedCallbackAloneEndsOnlyAtTheDeadline) {
  AuthFake fake;
  fake.set_console(AuthFake::Console::WrongState);
  Browser browser;
  browser.script = navigate;
  auto options = browser.options(fake);
  // A forged callback does not end the wait, so this test always takes the full deadline; it is
  // kept short for that reason.
  options.limits.deadline = 1500ms;
  auto r = auth::login_with_browser_pkce("light", options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Время ожидания входа истекло");
  EXPECT_NE(browser.page.get().find("Некорректный state-параметр авторизации."), std::string::npos);
  EXPECT_TRUE(fake.token_requests().empty());
}

struct ExchangeCase {
  const char* name;
  testing_support::FakeReply reply;
  std::string error;  // a leading '*' compares the prefix
};

TEST(BrowserSignin, AFailedExchangeShowsTheFailurePage) {
  // The status line and body are quoted for a refused exchange, with the body cut: 5000 characters
  // come back as 300 and an ellipsis. The unfinished JSON row carries a piece of a token, which
  // the parse error must not repeat. The size cap here is 256 KiB, lower than the 1 MiB for
  // launcher API answers.
  const ExchangeCase cases[] = {
      {"refused, empty body", status_reply(400, ""), "Varnholt отклонил авторизацию (400 Bad Request): "},
      {"unknown status", status_reply(499, "nope"), "Varnholt отклонил авторизацию (499 <unknown status code>): nope"},
      {"long page cut", status_reply(502, std::string(5000, 'x')),
       "Varnholt отклонил авторизацию (502 Bad Gateway): " + std::string(300, 'x') + "…"},
      {"not JSON", status_reply(200, "{\"access_token\":{\"token\":\"secret-tok"), "*Ошибка разбора ответа авторизации: "},
      {"no access token", json_reply(R"({"data":{"refresh_token":{"token":"r"}}})"),
       "Сервер Varnholt не вернул access_token"},
      {"a gzip bomb", testing_support::gzip_bomb(),
       "Ошибка обмена токена Varnholt: the answer is larger than 256 KiB"},
      {"an endless answer", testing_support::endless_reply(),
       "Ошибка обмена токена Varnholt: the answer is larger than 256 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthFake fake;
    auto reply = c.reply;
    fake.provider().on("/auth/connect/token", [reply](const FakeRequest&) { return reply; });
    Browser browser;
    browser.script = navigate;
    auto r = auth::login_with_browser_pkce("light", browser.options(fake));
    ASSERT_FALSE(r);
    if (c.error.starts_with('*')) {
      EXPECT_TRUE(r.error().starts_with(c.error.substr(1))) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
    // Checked for every row, though only the unfinished JSON contains this text.
    EXPECT_EQ(r.error().find("secret-tok"), std::string::npos);
    // The page shows the same general text for each row, while the detail is found in the returned
    // error.
    std::string page = browser.page.get();
    EXPECT_NE(page.find("Не удалось войти"), std::string::npos);
    EXPECT_NE(page.find("Не удалось завершить вход. Вернитесь в лаунчер."), std::string::npos);
    EXPECT_EQ(page.find("Успешный вход"), std::string::npos);
  }
}

TEST(BrowserSignin, PreparationFailures) {
  AuthFake fake;
  auth::SigninOptions o;
  o.console_url = fake.console_url();
  o.api_url = fake.api_url();
  // The opener's own reason must appear behind the general message.
  o.open = [](const std::string&) -> std::expected<void, std::string> { return std::unexpected("xdg-open missing"); };
  auto r = auth::login_with_browser_pkce("light", o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Не удалось открыть браузер для входа: xdg-open missing");

  bool opened = false;
  o.open = [&](const std::string&) -> std::expected<void, std::string> {
    opened = true;
    return {};
  };
  // Plain http to this host has to be refused before the browser is opened, or the user would sign
  // in for an exchange that cannot take place. The flag set by the opener shows that order.
  o.api_url = "http://accounts.example";
  r = auth::login_with_browser_pkce("light", o);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Небезопасный адрес сервера авторизации (http://accounts.example/auth/connect/token)"))
      << r.error();
  EXPECT_FALSE(opened);
}

TEST(Pkce, VerifierChallengeAndState) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  std::map<char, int> seen;
  std::set<std::string> distinct;
  // 3000 verifiers of 64 characters give the 192000 draws used for the distribution check.
  constexpr int kCalls = 3000;
  for (int i = 0; i < kCalls; ++i) {
    std::string v = auth::random_verifier();
    ASSERT_EQ(v.size(), 64u);
    for (char c : v) {
      ASSERT_NE(alphabet.find(c), std::string::npos);
      ++seen[c];
    }
    distinct.insert(v);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kCalls));
  ASSERT_EQ(seen.size(), 66u);
  // 192000 draws over 66 characters: about 2909 each; a modulo bias would put the first 58 near 3350.
  for (auto [c, n] : seen) {
    // The bounds lie almost five standard deviations (about 53 each) from the mean, so chance
    // failures stay rare. Taking a random byte modulo 66 would give the last eight characters only
    // 3 of 256 values each, about 2250 hits, which this lower bound catches.
    EXPECT_GT(n, 2650) << c;
    EXPECT_LT(n, 3170) << c;
  }
  // RFC 7636, appendix B.
  EXPECT_EQ(auth::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::string s1 = auth::random_state(), s2 = auth::random_state();
  EXPECT_EQ(s1.size(), 43u);
  EXPECT_NE(s1, s2);
  // The first 64 characters are the letters, the digits, '-' and '.'; with '_' added, '~' is the
  // only character of the verifier alphabet left out.
  EXPECT_EQ(s1.find_first_not_of(alphabet.substr(0, 64) + "_"), std::string::npos);
}

TEST(CallbackQuery, DecodesAndTakesTheLastOfARepeatedKey) {
  // Both "%20" and '+' decode to a space. The bare "code" at the end replaces the earlier "c d"
  // with an empty value, just as state=b replaces state=a.
  auto q = auth::read_callback_query("/callback?state=a&code=c%20d&state=b&error=access+denied%21&other=1&code");
  EXPECT_EQ(q.state, "b");
  EXPECT_EQ(q.code, "");  // present with an empty value: counts as absent at the decision
  EXPECT_EQ(q.error, "access denied!");
  auto none = auth::read_callback_query("/callback");
  EXPECT_FALSE(none.state || none.code || none.error);
  // A '%' without two hex digits behind it stays as it is, whether the digits are wrong or
  // missing.
  EXPECT_EQ(auth::form_decode("%zz%4"), "%zz%4");
  // Form rules, not plain percent-encoding: a space becomes '+', '*' is kept and '~' is escaped.
  EXPECT_EQ(auth::form_encode("http://127.0.0.1:5/callback a*~"), "http%3A%2F%2F127.0.0.1%3A5%2Fcallback+a*%7E");
}

}  // namespace

namespace {

TEST(BrowserSignin, EachConnectionHasATimeLimit) {
  AuthFake fake;
  Browser browser;
  std::string idle_end, partial_end, line_only;
  browser.script = [&](const std::string& url) {
    std::uint16_t port = port_of_redirect(url);
    // The three clients stall at different points and run side by side: one sends nothing, one
    // stops inside the request line, one sends the line but never ends the head.
    auto idle = std::async(std::launch::async, [&] { return send_raw(port, ""); });
    auto partial = std::async(std::launch::async, [&] { return send_raw(port, "GET /favicon.ico"); });
    auto line = std::async(std::launch::async, [&] { return send_raw(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n"); });
    // All three are waited for before the navigation. Afterwards the finished sign-in could close
    // the connections itself, and their end would say nothing about the time limit.
    idle_end = idle.get();
    partial_end = partial.get();
    line_only = line.get();
    return navigate(url);
  };
  auto options = browser.options(fake);
  options.limits.per_connection = 300ms;
  auto r = auth::login_with_browser_pkce("light", options);
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(browser.page.get().find("Успешный вход"), std::string::npos);
  EXPECT_EQ(idle_end, "");     // closed without an answer
  EXPECT_EQ(partial_end, "");  // no request line: closed without an answer
  EXPECT_TRUE(line_only.starts_with("HTTP/1.1 404 Not Found\r\n")) << line_only;  // its request line is answered
}

}  // namespace

namespace {

TEST(BrowserSignin, TheRealLimitsAreTheDefaults) {
  // Tests shorten them; the command uses these.
  auth::SigninOptions o;
  EXPECT_EQ(o.limits.deadline, 300s);
  EXPECT_EQ(o.limits.per_connection, 5s);
  EXPECT_EQ(o.limits.poll_interval, 80ms);
  // The oversized line of 9006 bytes and the 16 KiB of cookies in the tests above are sized
  // against this value, so raising it means raising them too.
  EXPECT_EQ(o.limits.max_line, 8192u);
  EXPECT_EQ(o.exchange_timeout, 15s);
}

}  // namespace

namespace {

TEST(BrowserSignin, AnUnreachableTokenEndpointIsAnExchangeError) {
  AuthFake fake;
  std::string gone = testing_support::unreachable_base();
  Browser browser;
  browser.script = navigate;
  auto options = browser.options(fake);
  // Only the token endpoint is replaced. The console still redirects with a valid code, so the
  // failure can arise no earlier than the exchange.
  options.api_url = gone;
  auto r = auth::login_with_browser_pkce("light", options);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка обмена токена Varnholt: ")) << r.error();
  // The browser must still get its page after the exchange has failed, so the listener has to keep
  // that connection open until the result is known.
  EXPECT_NE(browser.page.get().find("Не удалось завершить вход. Вернитесь в лаунчер."), std::string::npos);
}

}  // namespace
