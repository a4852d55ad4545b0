// Downloading, verifying and installing a release over the running launcher.
//
// Linux: the bundle is a tar.gz holding one regular file, `varnholt-launcher`, which replaces the running
// executable (renamed over it; the running process keeps the old file until it restarts).
// macOS: the bundle is a tar.gz holding one application bundle "<Name>.app", which replaces the running one.
//
// Everything happens in a private folder beside what is replaced, so the final rename stays on one file system:
// the bundle is streamed there (size-capped), its signature checked over exactly those bytes, and the same open
// file unpacked with the Java runtime's archive rules. Until the final rename nothing of the running launcher is
// touched; the private folder is removed on every way out. One installation at a time, across processes too.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/target_os.hpp"
#include "updater/check.hpp"

namespace updater {

inline constexpr std::string_view kExecutableName = "varnholt-launcher";
inline constexpr std::uint64_t kMaxBundleBytes = 512ull << 20;

// What an installation replaces.
struct InstallTarget {
  std::filesystem::path replaced;  // the executable file, or the macOS application bundle
  std::filesystem::path folder;    // the folder holding it
  bool is_bundle = false;
  std::filesystem::path relaunch;  // inside a bundle: the executable's path relative to the bundle
};

// Linux: the executable itself. macOS: the "….app" around ".app/Contents/MacOS/<exe>". An error when the
// executable is unknown or (macOS) not inside an application bundle.
std::expected<InstallTarget, std::string> install_target(platform::TargetOs os, const std::filesystem::path& executable);

// Removes the private folders that installations killed before their end left beside `target`; while another
// launcher process installs there, nothing is touched. Errors are ignored.
void remove_stale_staging(const InstallTarget& target);

struct InstallOptions {
  std::uint64_t max_bundle_bytes = kMaxBundleBytes;
  // Each received piece of the bundle, with the length its answer announced.
  std::function<void(std::uint64_t piece, std::optional<std::uint64_t> total)> on_piece;
};

// Refuses before downloading anything when the target's folder cannot be written (an installation for all
// users). On any failure the running launcher is as it was.
std::expected<void, std::string> download_and_install(Updater& updater, const Release& release,
                                                      const InstallOptions& options = {});

}  // namespace updater
