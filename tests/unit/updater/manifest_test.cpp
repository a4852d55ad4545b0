/*
 * Feeds JSON text to read_release_manifest and checks both outcomes: a release whose fields can be
 * read, or an error text that points at the fault. The accepted manifest goes on through
 * to_string, format_pub_date and bundle_for, so reading and printing are checked together. A last
 * test pins the platform keys by which bundle_for finds a bundle.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

using updater::read_release_manifest;

TEST(ReleaseManifest, ReadsTheReleaseAndItsBundles) {
  auto m = read_release_manifest(R"({"version":"1.0.17","notes":"Исправления","pub_date":"2025-03-01T09:30:00Z",
    "extra":{"ignored":true},
    "platforms":{"darwin-x86_64":{"url":"https://h/a.app.tar.gz","signature":"c2ln"},
                 "linux-x86_64":{"url":"https://h/l.tar.gz","signature":"bGlu","size":5}}})");
  // ASSERT rather than EXPECT, because the lines below dereference m. The message is evaluated
  // only on failure, so error() is not called on a good result.
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(updater::to_string(m->version), "1.0.17");
  EXPECT_EQ(m->notes, "Исправления");
  ASSERT_TRUE(m->pub_date);
  // The printed form is not the input form: 09:30:00Z loses the hour's leading zero and gains a
  // fraction and an offset with seconds.
  EXPECT_EQ(updater::format_pub_date(*m->pub_date), "2025-03-01 9:30:00.0 +00:00:00");
  ASSERT_NE(m->bundle_for("linux-x86_64"), nullptr);
  EXPECT_EQ(m->bundle_for("linux-x86_64")->url, "https://h/l.tar.gz");
  EXPECT_EQ(m->bundle_for("darwin-x86_64")->signature, "c2ln");
  // A platform the manifest does not list gives a null pointer, not an error.
  EXPECT_EQ(m->bundle_for("linux-aarch64"), nullptr);

  // Notes and date may be left out or null.
  for (const char* text : {R"({"version":"1.0.17","platforms":{}})",
                           R"({"version":"1.0.17","notes":null,"pub_date":null,"platforms":{}})"}) {
    auto bare = read_release_manifest(text);
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->pub_date);
  }
}

TEST(ReleaseManifest, RefusesWhatItCannotTrust) {
  // Each pair is an input and a fragment its error must contain. Fragments leave the rest of the
  // wording free but still tie the refusal to the right field.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input"},
      {"[]", "a map"},
      {R"({"platforms":{}})", "missing field `version`"},
      {R"({"version":"1.0.17"})", "missing field `platforms`"},
      {R"({"version":17,"platforms":{}})", "`version`"},
      {R"({"version":"v1.0.17","platforms":{}})", "invalid semantic version `v1.0.17`"},
      {R"({"version":"1.0.17","version":"9.0.0","platforms":{}})", "duplicate field `version`"},
      {R"({"version":"1.0.17","notes":5,"platforms":{}})", "`notes`"},
      {R"({"version":"1.0.17","pub_date":"yesterday","platforms":{}})", "invalid RFC 3339 date `yesterday`"},
      {R"({"version":"1.0.17","platforms":[]})", "`platforms`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"u"}}})", "missing field `signature`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"u","signature":null}}})", "`signature`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":"u"}})", "`platforms.linux-x86_64`"},
      {R"({"version":"1.0.17","platforms":{"linux-x86_64":{"url":"a","signature":"s"},
                                           "linux-x86_64":{"url":"b","signature":"s"}}})", "duplicate field `linux-x86_64`"},
  };
  for (const auto& [text, why] : cases) {
    auto m = read_release_manifest(text);
    ASSERT_FALSE(m) << text;
    EXPECT_NE(m.error().find(why), std::string::npos) << text << " -> " << m.error();
  }
}

TEST(ReleaseManifest, PlatformKeyPerSystem) {
  EXPECT_EQ(updater::platform_key(platform::TargetOs::Linux, "x86_64"), "linux-x86_64");
  // macOS is spelled "darwin" in the key, matching the manifest above.
  EXPECT_EQ(updater::platform_key(platform::TargetOs::MacOs, "x86_64"), "darwin-x86_64");
}
