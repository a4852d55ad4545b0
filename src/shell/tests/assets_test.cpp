/*
 * Tests the page file lookup, the content security policy, the served bodies and the context
 * thread. The lookup and serving tests build small Brotli-compressed tables with Table, so they
 * don't depend on the real page. CompiledInPage walks the real table instead and recomputes its
 * script hashes. The last two tests run work on the context thread and read the results once the
 * call has returned.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "assets.hpp"

namespace {

// An in-memory file table in the layout the lookup expects. `rows` holds raw pointers into
// `stored` and `keys`, so both must stay unchanged while the rows are in use, and a copied Table
// would still point into the first one.
struct Table {
  std::vector<std::string> stored;
  std::vector<std::string> keys;
  std::vector<shell::EmbeddedFile> rows;

  Table(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (auto& [key, body] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(body.size()) + 64, '\0');
      // `n` goes in as the buffer's capacity and comes back as the compressed length, to which
      // `out` is then cut.
      std::size_t n = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const uint8_t*>(body.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(n);
      stored.push_back(out);
      keys.push_back(key);
    }
    // A second loop, because pointers may be taken only after both vectors have stopped growing: a
    // reallocation moves the strings, and short ones keep their characters inside the string
    // object.
    for (std::size_t i = 0; i < keys.size(); ++i)
      rows.push_back({keys[i].c_str(), reinterpret_cast<const unsigned char*>(stored[i].data()), stored[i].size(),
                      std::string_view(files.begin()[i].second).size()});
    // The row with a null key ends the table; the lookup gets no length.
    rows.push_back({nullptr, nullptr, 0, 0});
  }
};

// Hash lists end with a null pointer, so an empty list still needs this one element.
const char* const kNoHashes[] = {nullptr};
const char* const kOneHash[] = {"'sha256-abc='", nullptr};

TEST(PageFiles, PathsFallBackToThePage) {
  Table t{{"/index.html", "<p>page</p>"}, {"/assets/app.css", "p{}"}, {"/docs/index.html", "docs"}};
  struct Case {
    const char* path;
    const char* key;
  };
  // An exact file wins, then a folder's index.html, then the main page. "%61" decodes to "a" and
  // finds app.css, while a broken escape, an encoded NUL or a ".." path ends at the main page.
  const Case cases[] = {
      {"/", "/index.html"},           {"", "/index.html"},
      {"/settings", "/index.html"},   {"/assets/missing.js", "/index.html"},
      {"/assets/app.css", "/assets/app.css"}, {"/assets/app.css/", "/assets/app.css"},
      {"/assets/%61pp.css", "/assets/app.css"}, {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"}, {"/%zz", "/index.html"},
      {"/assets/app.css%00", "/index.html"}, {"/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    auto f = shell::find_page_file(c.path, t.rows.data());
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_STREQ(f->key, c.key) << c.path;
  }
  // With only the end row there is no main page to fall back to, so the result is null.
  Table empty{};
  EXPECT_EQ(shell::find_page_file("/", empty.rows.data()), nullptr);
}

TEST(PageFiles, MediaTypesByExtension) {
  EXPECT_EQ(shell::media_type_for("/index.html"), "text/html");
  EXPECT_EQ(shell::media_type_for("/a/index-1.css"), "text/css");
  EXPECT_EQ(shell::media_type_for("/a/index-1.js"), "text/javascript");
  EXPECT_EQ(shell::media_type_for("/a/logo.png"), "image/png");
  EXPECT_EQ(shell::media_type_for("/a/blob"), "application/octet-stream");
}

TEST(PagePolicy, BaseTextIsTheSixDirectives) {
  EXPECT_EQ(shell::base_content_security_policy(),
            "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; "
            "img-src 'self' data: https: http:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "object-src 'none'");
}

TEST(PagePolicy, NonceAndHashesExtendTheRightDirectives) {
  auto base = shell::base_content_security_policy();
  // The base text has no script directive, so one is appended with 'self' and the hashes, while
  // the nonce goes to the end of the existing style directive.
  EXPECT_EQ(shell::extend_policy(base, "N0nce", kOneHash),
            "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; "
            "img-src 'self' data: https: http:; style-src 'self' 'unsafe-inline' 'nonce-N0nce'; "
            "font-src 'self' data:; object-src 'none'; script-src 'self' 'sha256-abc='");
  // Without a placeholder in the page the style directive gets nothing.
  EXPECT_EQ(shell::extend_policy("style-src 'self'", std::nullopt, kNoHashes), "style-src 'self'; script-src 'self'");
  // An existing script directive keeps its sources and gains 'self' only once.
  EXPECT_EQ(shell::extend_policy("script-src 'self' https:", std::nullopt, kOneHash),
            "script-src 'self' https: 'sha256-abc='");
  EXPECT_EQ(shell::extend_policy("script-src https:", std::nullopt, kNoHashes), "script-src https: 'self'");
}

TEST(PagePolicy, ServedPageCarriesOneFreshNonceInBodyAndPolicy) {
  // The placeholder occurs twice in the page: both places must get the nonce that the policy
  // names, or the browser would not match them.
  Table t{{"/index.html", "<style nonce=\"__VH_CSP_NONCE__\"></style><i>__VH_CSP_NONCE__</i>"},
          {"/a.js", "console.log(1)"}};
  auto page = shell::serve_page_file("/", "XYZ", t.rows.data(), kOneHash);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<style nonce=\"XYZ\"></style><i>XYZ</i>");
  ASSERT_TRUE(page->content_security_policy);
  EXPECT_NE(page->content_security_policy->find("style-src 'self' 'unsafe-inline' 'nonce-XYZ'"), std::string::npos);
  auto script = shell::serve_page_file("/a.js", "XYZ", t.rows.data(), kOneHash);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "console.log(1)");
  // Only the HTML page carries a policy here; the script comes back unchanged and without one.
  EXPECT_FALSE(script->content_security_policy);

  auto a = shell::fresh_nonce(), b = shell::fresh_nonce();
  EXPECT_EQ(a.size(), 24u);
  EXPECT_NE(a, b);
}

// Compares the recorded script hashes with hashes of the bodies actually served. The vectors are
// compared as wholes, so the recorded list must follow the order of the scripts in the file table
// and hold no extra entry.
TEST(CompiledInPage, EveryFileDecompressesAndScriptHashesMatch) {
  std::vector<std::string> expected_hashes;
  std::size_t files = 0;
  for (auto f = shell::page_files(); f->key; ++f, ++files) {
    auto served = shell::serve_page_file(f->key, "n", shell::page_files(), shell::script_hashes());
    ASSERT_TRUE(served) << f->key;
    // A missed lookup would fall back to the main page and still succeed; comparing the keys
    // catches that.
    EXPECT_EQ(served->key, f->key);
    if (served->key.ends_with(".js")) {
      unsigned char md[32];
      unsigned len = 0;
      EVP_Digest(served->body.data(), served->body.size(), md, &len, EVP_sha256(), nullptr);
      // 32 digest bytes become 44 Base64 characters plus a NUL, which fits in 64.
      unsigned char b64[64];
      int n = EVP_EncodeBlock(b64, md, 32);
      expected_hashes.push_back("'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'");
    }
  }
  EXPECT_GT(files, 0u);
  std::vector<std::string> recorded;
  for (auto h = shell::script_hashes(); *h; ++h) recorded.emplace_back(*h);
  EXPECT_EQ(recorded, expected_hashes);
  EXPECT_TRUE(shell::find_resource("/icons/tray-44.png"));
  EXPECT_FALSE(shell::find_resource("/icons/none.png"));
}

}  // namespace

#include <pthread.h>

#include "context.hpp"

namespace {

TEST(ContextThread, HasAnEightMebibyteStackAndIsJoined) {
  struct Seen {
    std::size_t stack = 0;
    bool ran = false;
  } seen;
  std::string error;
  // The lambda captures nothing, so it can be passed as a plain function pointer; `seen` travels
  // through the void pointer.
  ASSERT_TRUE(shell::run_on_context_thread(
      [](void* p) {
        auto* s = static_cast<Seen*>(p);
        pthread_attr_t attr;
        // Reads the attributes of the running thread itself, not the ones requested when it was
        // created.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &s->stack);
        pthread_attr_destroy(&attr);
        s->ran = true;
      },
      &seen, error))
      << error;
  // Reading `seen` without a lock relies on the thread having been joined before the call
  // returned.
  EXPECT_TRUE(seen.ran);
  EXPECT_GE(seen.stack, 8u * 1024u * 1024u);
}

TEST(ContextThread, BuildsTheContextFromTheCompiledInFiles) {
  auto c = shell::build_app_context_on_thread("1.0.16");
  EXPECT_EQ(c.package.version, "1.0.16");
  EXPECT_EQ(c.package.identifier, "net.varnholt.minecraft");
  EXPECT_EQ(c.window.title, "Varnholt Launcher");
  EXPECT_EQ(c.window.width, 440);
  EXPECT_EQ(c.window.height, 740);
  EXPECT_EQ(c.content_security_policy, shell::base_content_security_policy());
  // A PNG file starts with one non-text byte followed by the letters "PNG", hence offset 1.
  EXPECT_EQ(c.tray_icon_png.substr(1, 3), "PNG");
  EXPECT_GT(c.page_file_count, 0u);
}

}  // namespace
