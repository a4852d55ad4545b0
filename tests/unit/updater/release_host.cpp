/*
 * Makes signed launcher releases with the real minisign and make-release tools and serves them
 * from a fake HTTP host. A release comes about in two ways: publish_launcher packs a launcher
 * through the release tool, while publish_bundle signs whatever bytes it is given and writes the
 * manifest itself, so archives from tar_of can be served too. Both then register the manifest and
 * the bundle on the same fake host, where the URL in the manifest and the served path must agree
 * on the bundle's name. configure points a command harness at that host and at the old launcher in
 * bin/.
 */
#include "release_host.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "json/strict.hpp"
#include "platform/digest.hpp"
#include "platform/process.hpp"

namespace updater_test {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::write_text;

namespace {

const fs::path kTool = fs::path(LAUNCHER_SOURCE_DIR) / "tools/make-release";

// The gtest ASSERT macros need a function returning void. A failure marks the test as failed but
// ends only this helper, so the caller carries on with its next line.
void run_ok(const std::vector<std::string>& argv) {
  auto r = platform::run_capture(argv, std::chrono::seconds(60));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->exit_code, 0) << argv[0] << ": " << r->err << r->out;
}

}  // namespace

SigningKey make_key(const fs::path& dir, const std::string& name) {
  SigningKey k{dir / (name + ".key"), dir / (name + ".pub"), {}};
  // -W makes a key without a password, so signing never stops to ask for one, and -f overwrites a
  // key pair of the same name.
  run_ok({"minisign", "-G", "-W", "-f", "-p", k.pub.string(), "-s", k.secret.string()});
  k.configured = platform::base64_encode(read_text(k.pub));
  return k;
}

MadeRelease make_release(const fs::path& dir, const SigningKey& key, const std::string& version, const fs::path& source,
                         const std::string& base_url, const std::string& platform, std::vector<std::string> extra) {
  const fs::path out = dir / ("release-" + version + "-" + platform);
  // Calls with the same version and platform share one folder, so it is emptied first and nothing
  // of an earlier release can be read back below.
  fs::remove_all(out);
  std::vector<std::string> argv{"python3",    kTool.string(), "--version", version, "--key",     key.secret.string(),
                                "--base-url", base_url,       "--out",     out.string(), "--bundle", platform + "=" + source.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  run_ok(argv);
  MadeRelease r;
  r.manifest = read_text(out / "latest.json");
  // Must follow the tool's naming: 1.0.17 for linux-x86_64 gives
  // varnholt-launcher_1.0.17_linux-x86_64.tar.gz.
  r.bundle_name = "varnholt-launcher_" + version + "_" + platform + ".tar.gz";
  r.bundle = read_text(out / r.bundle_name);
  auto doc = json::parse_document(r.manifest);
  // The signature stays empty when the manifest does not parse.
  if (doc) r.signature = (*doc)["platforms"][platform]["signature"].get<std::string>();
  return r;
}

std::string info_plist(const std::string& version) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key><string>varnholt-launcher</string>
  <key>CFBundleIdentifier</key><string>net.varnholt.minecraft</string>
  <key>CFBundleShortVersionString</key><string>)" +
         version + R"(</string>
</dict>
</plist>
)";
}

// The version goes into both the executable's marker and Info.plist, because the release tool
// checks each. A test that wants them to disagree overwrites one afterwards.
fs::path make_app(const fs::path& where, const std::string& version) {
  const fs::path app = where / "Varnholt Launcher.app";
  write_text(app / "Contents/MacOS/varnholt-launcher", launcher_of(version));
  ::chmod((app / "Contents/MacOS/varnholt-launcher").c_str(), 0755);
  write_text(app / "Contents/Info.plist", info_plist(version));
  return app;
}

std::string tar_of(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  const fs::path root = dir / "tar-root";
  fs::remove_all(root);
  // The archive is written beside tar-root, not in it, and -C makes the entry names relative to
  // that root. Names are listed one by one, so entries keep the order of `files`.
  std::vector<std::string> argv{"tar", "-czf", (dir / "made.tar.gz").string(), "-C", root.string(), "--owner=0", "--group=0"};
  for (const auto& [name, content] : files) {
    // The prefix is 8 characters long, so "symlink:../x" makes a link to "../x". The target need
    // not exist, and ordinary content must not begin with this prefix.
    if (content.starts_with("symlink:")) {
      fs::create_directories((root / name).parent_path());
      fs::create_symlink(content.substr(8), root / name);
    } else {
      write_text(root / name, content);
      ::chmod((root / name).c_str(), 0755);
    }
    argv.push_back(name);
  }
  run_ok(argv);
  auto bytes = read_text(dir / "made.tar.gz");
  fs::remove(dir / "made.tar.gz");
  return bytes;
}

std::string sign_bytes(const fs::path& dir, const SigningKey& key, const std::string& bytes, bool legacy,
                       const std::string& trusted) {
  const fs::path file = dir / "to-sign.bin";
  write_text(file, bytes);
  std::vector<std::string> argv{"minisign", "-S", "-s", key.secret.string(), "-m", file.string(), "-t", trusted};
  // -l asks minisign for its legacy signature format, which signs the data itself instead of a
  // hash of it.
  if (legacy) argv.push_back("-l");
  run_ok(argv);
  // minisign puts the signature next to the signed file, under the same name with .minisig added.
  auto sig = read_text(dir / "to-sign.bin.minisig");
  fs::remove(file);
  fs::remove(dir / "to-sign.bin.minisig");
  return platform::base64_encode(sig);
}

ReleaseHost::ReleaseHost() {
  fs::create_directories(bin());
  write_text(launcher(), kOldLauncher);
  ::chmod(launcher().c_str(), 0755);
}

void ReleaseHost::configure(testing_support::CommandHarness& h, const SigningKey& key) const {
  // The same version as the marker in kOldLauncher, which the constructor wrote to launcher().
  h.config.app_version = "1.0.16";
  h.config.endpoints.update_endpoint = fake.url(kManifestPath);
  h.config.endpoints.update_pubkey = key.configured;
  h.config.executable = launcher();
}

// `content` must carry the marker of `version`, as kNewLauncher does for 1.0.17, or the release
// tool refuses it and the test fails.
MadeRelease ReleaseHost::publish_launcher(const SigningKey& key, const std::string& version, const std::string& content,
                                          testing_support::ServeFaults faults, std::vector<std::string> extra) {
  const fs::path source = dir_ / "new" / "varnholt-launcher";
  write_text(source, content);
  // The base URL ends in /files/, the path under which serve_bundle offers the archive.
  auto r = make_release(dir_.path(), key, version, source, fake.url("/files/"), "linux-x86_64", std::move(extra));
  publish_manifest(r.manifest);
  serve_bundle(r, r.bundle, faults);
  return r;
}

MadeRelease ReleaseHost::publish_bundle(const SigningKey& key, const std::string& version, std::string bundle,
                                        testing_support::ServeFaults faults) {
  MadeRelease r;
  r.bundle = std::move(bundle);
  r.bundle_name = "varnholt-launcher_" + version + "_linux-x86_64.tar.gz";
  // Signs the bytes exactly as given; nothing here looks inside the archive or compares it with
  // `version`.
  r.signature = sign_bytes(dir_.path(), key, r.bundle);
  json::Doc m = json::Doc::object();
  m["version"] = version;
  m["platforms"]["linux-x86_64"] = {{"url", fake.url("/files/" + r.bundle_name)}, {"signature", r.signature}};
  r.manifest = json::dump_compact(m);
  publish_manifest(r.manifest);
  serve_bundle(r, r.bundle, faults);
  return r;
}

void ReleaseHost::publish_manifest(std::string text) {
  // The handler owns its text, so it can answer requests long after this call has returned.
  fake.on(kManifestPath, [text = std::move(text)](const testing_support::FakeRequest&) {
    return testing_support::json_reply(text);
  });
}

// `bytes` is separate from r.bundle, so a test can serve something other than what was signed
// under the same name. bundle_requests counts requests on this same path.
void ReleaseHost::serve_bundle(const MadeRelease& r, std::string bytes, testing_support::ServeFaults faults) {
  fake.serve_bytes("/files/" + r.bundle_name, std::move(bytes), faults);
}

}  // namespace updater_test
