/*
 * Checks the page a browser shows at the end of a sign-in and the small HTTP writer that sends it.
 * The page tests search callback_html's output for the fragments that belong to each outcome and
 * theme. The writer tests use a socket pair in place of a network connection: one end goes to
 * respond_http, the other is read until the stream ends. respond_http closes the descriptor it is
 * given, and without that the reading would never finish.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "auth/result_page.hpp"
#include "platform/digest.hpp"

namespace {

TEST(CallbackHtml, FillsEveryPlaceholderByKindAndTheme) {
  // The theme passed in and the one expected on the page. Names are matched exactly, so "Dark", an
  // empty string and an unknown name all fall back to "system".
  struct Case {
    const char* theme;
    const char* page_theme;
  } themes[] = {{"light", "light"}, {"dark", "dark"}, {"system", "system"}, {"Dark", "system"}, {"", "system"},
                {"sepia", "system"}};
  for (const auto& t : themes) {
    SCOPED_TRACE(t.theme);
    for (auto kind : {auth::PageKind::Success, auth::PageKind::Failure}) {
      std::string page = auth::callback_html(kind, "Текст страницы", t.theme);
      bool ok = kind == auth::PageKind::Success;
      EXPECT_EQ(page.find("{{"), std::string::npos);
      EXPECT_NE(page.find(std::string("data-theme=\"") + t.page_theme + "\""), std::string::npos);
      EXPECT_NE(page.find(ok ? "icon--ok" : "icon--err"), std::string::npos);
      EXPECT_NE(page.find(ok ? "<h1>Успешный вход</h1>" : "<h1>Не удалось войти</h1>"), std::string::npos);
      // The tick and the cross are recognised by their drawing coordinates.
      EXPECT_NE(page.find(ok ? "points=\"20 6 9 17 4 12\"" : "x1=\"18\" y1=\"6\" x2=\"6\" y2=\"18\""), std::string::npos);
      EXPECT_NE(page.find("<p>Текст страницы</p>"), std::string::npos);
      EXPECT_NE(page.find("<title>Varnholt Launcher</title>"), std::string::npos);
      EXPECT_EQ(page.find("<script"), std::string::npos);
    }
  }
}

TEST(CallbackHtml, EscapesTheText) {
  std::string page = auth::callback_html(auth::PageKind::Failure, "<img src=x onerror=alert(1)> & \"q\"", "light");
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // The absence of the raw tag alone would also be satisfied by dropping the text, so the escaped
  // form has to be found as well.
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot;"), std::string::npos);
}

TEST(CallbackHtml, TheIconIsA64PixelRgbaPng) {
  std::string page = auth::callback_html(auth::PageKind::Success, "x", "light");
  std::string b64(auth::page_icon_base64());
  EXPECT_NE(page.find("href=\"data:image/png;base64," + b64 + "\""), std::string::npos);
  auto png = platform::base64_decode(b64);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 33u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t at) {
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended before they
    // are shifted.
    auto b = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>((*png)[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  };
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_EQ((*png)[24], 8);  // bit depth
  EXPECT_EQ((*png)[25], 6);  // colour type RGBA
}

// Reads until recv returns 0 at the end of the stream, or -1 on an error. It blocks for as long as
// the other end stays open.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(RespondHttp, WritesOneCompleteAnswerWithTheLengthInBytes) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auth::respond_http(sv[0], "200 OK", "Вход");
  std::string got = read_all(sv[1]);
  ::close(sv[1]);
  // "Вход" is four Cyrillic letters of two bytes each in UTF-8, so the length is 8. Counting
  // characters would give 4, and the browser would cut the page in half.
  EXPECT_EQ(got,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 8\r\nConnection: close\r\n\r\n"
            "Вход");

  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auth::respond_http(sv[0], "404 Not Found", "Not found");
  got = read_all(sv[1]);
  ::close(sv[1]);
  EXPECT_NE(got.find("HTTP/1.1 404 Not Found\r\n"), std::string::npos);
  EXPECT_NE(got.find("Content-Length: 9\r\n"), std::string::npos);
  EXPECT_TRUE(got.ends_with("\r\n\r\nNot found"));
}

TEST(RespondHttp, APeerThatHasGoneAwayIsNoFailure) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ::close(sv[1]);
  // Writing to a socket whose peer has closed normally raises SIGPIPE, which ends the process.
  // Getting past this call shows that the writer keeps the signal away and gives up quietly.
  auth::respond_http(sv[0], "200 OK", std::string(200000, 'x'));
  // The descriptor was closed: closing it again fails.
  EXPECT_NE(::close(sv[0]), 0);
}

}  // namespace
