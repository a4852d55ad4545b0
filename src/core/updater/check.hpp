// The self-update component: built from the compiled-in configuration, it fetches the release manifest and tells
// whether a newer release is offered for this system. Its texts are English; the commands put the launcher's
// Russian prefix before them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "net/http.hpp"
#include "platform/target_os.hpp"
#include "updater/minisign.hpp"
#include "updater/pub_date.hpp"
#include "updater/semver.hpp"

namespace updater {

// The check's text when the release host has no manifest for us (it answered 404 or 410).
inline constexpr std::string_view kReleaseNotFound = "Could not fetch a valid release JSON from the remote";

struct UpdaterConfig {
  std::string endpoint;         // the release manifest's address
  std::string pubkey;           // Base64 of the minisign public-key file
  std::string current_version;  // the running package version
  platform::TargetOs os = platform::host_os();
  std::filesystem::path executable;  // the running executable (what an installation replaces)
};

struct Updater {
  std::string endpoint;
  PublicKey key;
  SemVer current;
  std::string platform;  // the manifest's key for this system
  platform::TargetOs os;
  std::filesystem::path executable;
  net::HttpClient client;
};

// A release newer than the running version, with its bundle for this system.
struct Release {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<PubDate> pub_date;
  std::string url;
  Signature signature;
};

enum class CheckFailure { ReleaseNotFound, Other };
struct CheckError {
  CheckFailure kind;
  std::string text;
};

// Fails when the build's values cannot make an updater: no public key (nothing would be trusted), an unreadable
// key, an endpoint that is not https (plain http only to this machine), an unreadable package version.
std::expected<Updater, std::string> create_updater(const UpdaterConfig& config);

// The newer release, nothing when the manifest offers none, or the error. Network trouble, an unreadable
// manifest, a status other than 404/410, and a newer release without a usable bundle for this system are errors
// of the kind Other.
std::expected<std::optional<Release>, CheckError> check(Updater& updater);

}  // namespace updater
