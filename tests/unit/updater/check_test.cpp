// check_update against a loopback release host.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "release_host.hpp"

using testing_support::CommandHarness;
using testing_support::FakeRequest;
using updater_test::kManifestPath;

namespace {

// Answers are compared as text, so key order, spacing and explicit nulls are all part of what is
// checked.
const char* kNone = R"({"available":false,"currentVersion":"1.0.16","version":null,"notes":null,"pubDate":null})";

// Fixture joining a loopback release host, a signing key and a command harness configured to use
// both. A test publishes a manifest or installs a reply handler, then calls `check()` and compares
// the answer or the error text.
class CheckUpdate : public ::testing::Test {
 protected:
  CheckUpdate() : key_(updater_test::make_key(host_.dir_.path())) { host_.configure(h_, key_); }

  // `more` is pasted in raw straight after the version, so it must bring its own leading comma:
  // `,"notes":"x"` gives `{"version":"1.0.17","notes":"x","platforms":...}`. Doubled braces are
  // fmt's escape for literal ones.
  std::string manifest(const std::string& version, const std::string& more = "") {
    return fmt::format(R"({{"version":"{}"{},"platforms":{{"linux-x86_64":{{"url":"{}","signature":"{}"}}}}}})",
                       version, more, host_.fake.url("/files/b.tar.gz"), signature_);
  }
  commands::Result check() {
    auto ctx = h_.context();
    return commands::check_update(ctx);
  }

  // Members are built in this order whatever the constructor's list says: the key is made in the
  // host's folder, and the signature needs both. The constructor body then runs with all four
  // ready.
  updater_test::ReleaseHost host_;
  updater_test::SigningKey key_;
  CommandHarness h_;
  // Signs the bytes `bundle`, which no test here serves; a check needs a well-formed signature but
  // never compares it with a download.
  std::string signature_ = updater_test::sign_bytes(host_.dir_.path(), key_, "bundle");
};

}  // namespace

TEST_F(CheckUpdate, AnswersTheFiveKeysExactly) {
  // Versions follow semantic-version precedence: 1.0.17-rc.1 is above the running 1.0.16, while
  // 1.0.16-rc.9 is below it and so not an update. Dates keep their own offset instead of moving to
  // UTC, the hour loses its leading zero and a missing fraction becomes `.0`: `09:30:00Z` turns
  // into `9:30:00.0 +00:00:00`. A null `pub_date` answers like an absent one.
  const std::pair<std::string, std::string> cases[] = {
      {manifest("1.0.16"), kNone},
      {manifest("1.0.15"), kNone},
      {manifest("1.0.17-rc.1", R"(,"notes":"x")"), R"({"available":true,"currentVersion":"1.0.16","version":"1.0.17-rc.1","notes":"x","pubDate":null})"},
      {manifest("1.0.16-rc.9"), kNone},
      {manifest("1.0.17", R"(,"notes":"Исправления","pub_date":"2025-03-01T18:05:07.25+03:00")"),
       R"({"available":true,"currentVersion":"1.0.16","version":"1.0.17","notes":"Исправления","pubDate":"2025-03-01 18:05:07.25 +03:00:00"})"},
      {manifest("1.0.17", R"(,"pub_date":"2025-03-01T09:30:00Z")"),
       R"({"available":true,"currentVersion":"1.0.16","version":"1.0.17","notes":null,"pubDate":"2025-03-01 9:30:00.0 +00:00:00"})"},
      {manifest("2.0.0+build.7", R"(,"notes":"n","pub_date":null)"),
       R"({"available":true,"currentVersion":"1.0.16","version":"2.0.0+build.7","notes":"n","pubDate":null})"},
      // An older manifest without our platform is still just "nothing newer".
      {R"({"version":"1.0.0","platforms":{}})", kNone},
  };
  for (const auto& [published, answer] : cases) {
    host_.publish_manifest(published);
    auto r = check();
    ASSERT_TRUE(r) << published << " -> " << r.error();
    EXPECT_EQ(*r, answer) << published;
  }
  auto requests = host_.fake.requests_to(kManifestPath);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().header("accept"), "application/json");
  EXPECT_EQ(host_.fake.count("/files/b.tar.gz"), 0u) << "a check downloads nothing";
}

TEST_F(CheckUpdate, MissingManifestIsNothingNewerButAFailingHostIsAnError) {
  // Not found and gone both mean that nothing is published, so the page gets the ordinary negative
  // answer rather than an error.
  for (int status : {404, 410}) {
    host_.fake.on(kManifestPath, [status](const FakeRequest&) { return testing_support::status_reply(status); });
    auto r = check();
    ASSERT_TRUE(r) << status;
    EXPECT_EQ(*r, kNone);
  }
  const std::pair<int, const char*> failing[] = {
      {500, "Internal Server Error"}, {503, "Service Unavailable"}, {403, "Forbidden"}, {429, "Too Many Requests"}};
  for (auto [status, phrase] : failing) {
    host_.fake.on(kManifestPath, [status](const FakeRequest&) { return testing_support::status_reply(status); });
    auto r = check();
    ASSERT_FALSE(r) << status;
    EXPECT_EQ(r.error(), fmt::format("Ошибка проверки обновлений: Release JSON request failed with status: {} {}",
                                     status, phrase));
  }
}

TEST_F(CheckUpdate, OtherFailuresAreErrors) {
  // Each entry gets one step further than the one before: parsing, required field, platform
  // lookup, address scheme, signature format. Only the start of the message is compared, which
  // leaves the parser's own detail after `Invalid release JSON: ` free to vary.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "Invalid release JSON: "},
      {R"({"version":"1.0.17"})", "Invalid release JSON: missing field `platforms`"},
      {R"({"version":"1.0.17","platforms":{"darwin-x86_64":{"url":"https://h/a","signature":"s"}}})",
       "The release has no bundle for platform `linux-x86_64`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"ftp://h/a","signature":"s"}}})",
       "Invalid release JSON: unsupported bundle address `ftp://h/a`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"c2ln"}}})",
       "Invalid release JSON: `platforms.linux-x86_64`: invalid signature: not a minisign signature file"},
  };
  for (const auto& [published, text] : cases) {
    host_.publish_manifest(published);
    auto r = check();
    ASSERT_FALSE(r) << published;
    EXPECT_TRUE(r.error().starts_with("Ошибка проверки обновлений: " + text)) << r.error();
  }

  // Borrow a port from a fake that is gone before the request, so the address is well formed but
  // has no server behind it. This reaches the transport error instead of an HTTP status.
  int closed_port = 0;
  {
    testing_support::HttpFake gone;
    closed_port = gone.port();
  }
  h_.config.endpoints.update_endpoint = fmt::format("http://127.0.0.1:{}{}", closed_port, kManifestPath);
  auto r = check();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Ошибка проверки обновлений: Could not fetch the release JSON: ")) << r.error();
}

TEST_F(CheckUpdate, AHugeOrEndlessManifestIsAnError) {
  // The first reply is small on the wire and grows when unpacked, the second never ends. Both must
  // give the same message, so the 1 MiB cap has to count unpacked bytes and act while reading, not
  // after the body is complete.
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    host_.fake.on(kManifestPath, [huge](const FakeRequest&) { return huge; });
    auto r = check();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Ошибка проверки обновлений: Could not fetch the release JSON: the answer is larger than 1 MiB");
  }
}

TEST_F(CheckUpdate, AnUpdaterThatCannotBeBuiltChecksNothing) {
  // A newer version is on offer, so an updater that got past its configuration would find
  // something and leave a request in the host's log.
  host_.publish_manifest(manifest("1.0.17"));
  // Each function spoils one setting of an otherwise working configuration. Plain http is refused
  // for a named host, although the other tests use it with the loopback address.
  const std::pair<std::function<void(app::Config&)>, std::string> cases[] = {
      {[](app::Config& c) { c.endpoints.update_pubkey.clear(); }, "no update public key is configured in this build"},
      {[](app::Config& c) { c.endpoints.update_pubkey = "RWQ="; }, "invalid update public key: not a minisign public-key file"},
      {[](app::Config& c) { c.endpoints.update_endpoint = "http://releases.example/app/minecraft/latest.json"; },
       "invalid update endpoint `http://releases.example/app/minecraft/latest.json`: the release manifest is fetched "
       "over https"},
      {[](app::Config& c) { c.endpoints.update_endpoint = "file:///tmp/latest.json"; },
       "invalid update endpoint `file:///tmp/latest.json`: the release manifest is fetched over https"},
      {[](app::Config& c) { c.app_version = "1.0"; }, "invalid package version: invalid semantic version `1.0`"},
  };
  for (const auto& [spoil, text] : cases) {
    // A fresh harness per case keeps one spoiled setting from leaking into the next case.
    CommandHarness h;
    host_.configure(h, key_);
    spoil(h.config);
    auto ctx = h.context();
    auto r = commands::check_update(ctx);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "Не удалось инициализировать проверку обновлений: " + text);
    // Installing runs into the same configuration error, under its own prefix.
    auto install = commands::install_update(ctx);
    EXPECT_EQ(install.error(), "Не удалось инициализировать обновление: " + text);
  }
  // Counted after the loop, so it covers both commands in all the cases.
  EXPECT_EQ(host_.fake.count(kManifestPath), 0u);
}
