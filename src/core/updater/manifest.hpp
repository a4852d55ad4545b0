// The release manifest the update check fetches:
//
//   {"version": "1.0.17", "notes": "…", "pub_date": "2025-03-01T09:30:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/….tar.gz", "signature": "<Base64 of the .minisig file>"},
//                  "darwin-x86_64": {…}}}
//
// `notes` and `pub_date` may be absent or null; unknown keys are skipped; a key given twice is refused.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/target_os.hpp"
#include "updater/pub_date.hpp"
#include "updater/semver.hpp"

namespace updater {

struct PlatformBundle {
  std::string url;
  std::string signature;  // as the manifest gives it; read when the release is checked
};

struct ReleaseManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<PubDate> pub_date;
  std::vector<std::pair<std::string, PlatformBundle>> platforms;  // in manifest order

  const PlatformBundle* bundle_for(std::string_view platform) const;
};

std::expected<ReleaseManifest, std::string> read_release_manifest(std::string_view text);

constexpr std::string_view host_arch() {
#if defined(__aarch64__)
  return "aarch64";
#else
  return "x86_64";
#endif
}

// The manifest's key for the system the launcher runs on: "linux-x86_64", "darwin-x86_64", ...
std::string platform_key(platform::TargetOs os, std::string_view arch = host_arch());

}  // namespace updater
