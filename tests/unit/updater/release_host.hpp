// A loopback release host for the updater's tests: throw-away minisign keys made at test time, releases packed
// and signed by tools/make-release, and a command harness whose launcher "executable" is a file of the test's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/version_marker.hpp"
#include "fakes/http_fake.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace updater_test {

inline constexpr const char* kManifestPath = "/app/minecraft/latest.json";
// A stand-in for the launcher's executable of `version`: a script carrying the version marker the release tool
// reads, as the real build does.
inline std::string launcher_of(const std::string& version) {
  return "#!/bin/sh\n# " LAUNCHER_VERSION_MARKER_PREFIX + version + "\necho " + version + "\n";
}
inline const std::string kOldLauncher = launcher_of("1.0.16");
inline const std::string kNewLauncher = launcher_of("1.0.17");

// The Info.plist of a macOS application bundle showing `version`.
std::string info_plist(const std::string& version);
// `where`/Varnholt Launcher.app of `version`, as the release tool packs it.
std::filesystem::path make_app(const std::filesystem::path& where, const std::string& version);

struct SigningKey {
  std::filesystem::path secret;
  std::filesystem::path pub;
  std::string configured;  // Base64 of the .pub file, as the build carries it
};

// `minisign -G -W` in `dir`.
SigningKey make_key(const std::filesystem::path& dir, const std::string& name = "release");

struct MadeRelease {
  std::string manifest;     // latest.json as written
  std::string bundle;       // the tar.gz bytes
  std::string bundle_name;  // its file name (served under /files/)
  std::string signature;    // the manifest's signature text for the platform
};

// tools/make-release with one bundle; `extra` are further arguments (--notes, --pub-date, ...).
MadeRelease make_release(const std::filesystem::path& dir, const SigningKey& key, const std::string& version,
                         const std::filesystem::path& source, const std::string& base_url,
                         const std::string& platform = "linux-x86_64", std::vector<std::string> extra = {});

// A gzip tar of the given (name, content) files, every one mode 0755, made with tar(1); a content
// "symlink:TARGET" makes a symbolic link instead.
std::string tar_of(const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& files);

// The signature text (Base64 of a .minisig) for `bytes`, by `minisign -S`.
std::string sign_bytes(const std::filesystem::path& dir, const SigningKey& key, const std::string& bytes,
                       bool legacy = false, const std::string& trusted = "test");

class ReleaseHost {
 public:
  ReleaseHost();

  // The command harness's update settings: this host, `key`, version 1.0.16, the launcher at bin/.
  void configure(testing_support::CommandHarness& h, const SigningKey& key) const;
  std::filesystem::path launcher() const { return dir_ / "bin/varnholt-launcher"; }
  std::filesystem::path bin() const { return dir_ / "bin"; }

  // Packs `content` as the launcher of `version`, publishes its manifest and serves the bundle.
  MadeRelease publish_launcher(const SigningKey& key, const std::string& version, const std::string& content,
                               testing_support::ServeFaults faults = {}, std::vector<std::string> extra = {});
  // Publishes `bundle` as it is, signed by `key`, under a manifest written here.
  MadeRelease publish_bundle(const SigningKey& key, const std::string& version, std::string bundle,
                             testing_support::ServeFaults faults = {});
  void publish_manifest(std::string text);
  void serve_bundle(const MadeRelease& r, std::string bytes, testing_support::ServeFaults faults = {});
  std::size_t bundle_requests(const MadeRelease& r) const { return fake.count("/files/" + r.bundle_name); }

  testing_support::HttpFake fake;
  testing_support::TempDir dir_;
};

}  // namespace updater_test
