// Server certificates count only when they chain to the root set the client was built with.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fakes/http_fake.hpp"
#include "net/http.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::FakeRequest;

// Serves /api over TLS and answers with the Authorization header it received, or "none". The
// member order matters: tls_ is made inside dir_ and fake_ is built from tls_, and members are
// initialised in the order they are declared.
class HttpTls : public ::testing::Test {
 protected:
  HttpTls() : tls_(testing_support::make_fake_tls(dir_ / "tls")), fake_(tls_) {
    fake_.on("/api", [](const FakeRequest& r) {
      return testing_support::status_reply(200, r.header("authorization").value_or("none"));
    });
  }
  testing_support::TempDir dir_;
  testing_support::FakeTls tls_;
  testing_support::HttpFake fake_;
};

// The client is created without the fake's root. The handshake has to fail before any HTTP is
// written, so the empty log also shows that the bearer token was not sent.
TEST_F(HttpTls, UnknownRootIsRefusedBeforeAnyRequest) {
  auto client = std::move(*net::HttpClient::create());
  auto got = client.send({.url = fake_.url("/api"), .bearer_token = "tok"});
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("certificate"), std::string::npos) << got.error();
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(HttpTls, SystemStoreDoesNotCount) {
  // OpenSSL's own defaults follow these variables; the client must not consult them.
  ::setenv("SSL_CERT_FILE", tls_.cert_file.c_str(), 1);
  ::setenv("SSL_CERT_DIR", tls_.cert_file.parent_path().c_str(), 1);
  ::setenv("CURL_CA_BUNDLE", tls_.cert_file.c_str(), 1);
  // The variables name the very certificate that would make this server acceptable, so a success
  // here would mean the client had read them. They are set before creation, in case they are read
  // at that point.
  auto client = std::move(*net::HttpClient::create());
  auto got = client.send({.url = fake_.url("/api")});
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  ::unsetenv("CURL_CA_BUNDLE");
  EXPECT_FALSE(got.has_value());
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(HttpTls, TrustedRootWorksAndNameIsChecked) {
  // The fake's own certificate serves as the root set, so the server's chain ends at something
  // this client accepts.
  auto client = std::move(*net::HttpClient::create({.roots_pem = tls_.cert_pem}));
  auto got = client.send({.url = fake_.url("/api"), .bearer_token = "tok"});
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->body, "Bearer tok");

  // The same server under a name its certificate does not hold.
  testing_support::FakeTls other = testing_support::make_fake_tls(dir_ / "other", "other.example");
  auto strict = std::move(*net::HttpClient::create({.roots_pem = other.cert_pem}));
  EXPECT_FALSE(strict.send({.url = fake_.url("/api")}).has_value());
}

// Both servers are on loopback, where a token over plain http is allowed when asked for directly.
// Here it must still be dropped, because the change of scheme and port makes the target another
// origin; the body "none" shows that no header arrived.
TEST_F(HttpTls, BearerDroppedWhenHttpsRedirectsToHttp) {
  testing_support::HttpFake plain;
  plain.on("/api", [](const FakeRequest& r) {
    return testing_support::status_reply(200, r.header("authorization").value_or("none"));
  });
  fake_.on("/down", [&](const FakeRequest&) { return testing_support::redirect_reply(plain.url("/api")); });
  auto client = std::move(*net::HttpClient::create({.roots_pem = tls_.cert_pem}));
  auto got = client.send({.url = fake_.url("/down"), .bearer_token = "tok"});
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->body, "none");
}

}  // namespace
