/*
 * Turns the build's configuration into a reusable Updater, then uses it to ask the release host
 * for something newer. create_updater parses the key and version once, so check works only with
 * values already proven readable. check narrows in steps: transport, status, manifest, version
 * order, then this system's bundle and signature. It parses that signature but verifies no bundle
 * bytes; download_and_install does so with the same Updater.
 */
#include "updater/check.hpp"

#include <chrono>

#include <fmt/format.h>

#include "net/status.hpp"
#include "updater/manifest.hpp"

namespace updater {

namespace {

using namespace std::chrono_literals;

// A version, its notes and one signature per platform: a few KiB.
constexpr std::size_t kManifestCap = 1 * net::kMiB;

CheckError other(std::string text) { return {CheckFailure::Other, std::move(text)}; }

}  // namespace

std::expected<Updater, std::string> create_updater(const UpdaterConfig& config) {
  if (config.pubkey.empty()) return std::unexpected(std::string("no update public key is configured in this build"));
  auto key = read_public_key(config.pubkey);
  if (!key) return std::unexpected(key.error());
  if (!net::is_https_or_loopback(config.endpoint))
    return std::unexpected(fmt::format("invalid update endpoint `{}`: the release manifest is fetched over https",
                                       config.endpoint));
  auto current = parse_semver(config.current_version);
  if (!current) return std::unexpected(fmt::format("invalid package version: {}", current.error()));
  // The long limit suits the bundle download, which reuses this client; check sets its own 30 s on
  // the manifest request.
  auto client = net::HttpClient::create({.connect_timeout = 15s, .timeout = 30min});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  // Aggregate initialization: the values must follow the order of Updater's fields.
  return Updater{config.endpoint, *key,      std::move(*current),   platform_key(config.os),
                 config.os,       config.executable, std::move(*client)};
}

std::expected<std::optional<Release>, CheckError> check(Updater& u) {
  net::Request request;
  request.url = u.endpoint;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = 30s;
  request.max_body = kManifestCap;
  auto answer = u.client.send(request);
  if (!answer) return std::unexpected(other(fmt::format("Could not fetch the release JSON: {}", answer.error())));
  const int status = answer->status;
  // A missing manifest only means nothing is published; a failing host is a failure, not "up to date".
  if (status == 404 || status == 410) return std::unexpected(CheckError{CheckFailure::ReleaseNotFound, std::string(kReleaseNotFound)});
  if (status < 200 || status > 299)
    return std::unexpected(
        other(fmt::format("Release JSON request failed with status: {}", net::status_with_phrase(status))));

  auto manifest = read_release_manifest(answer->body);
  if (!manifest) return std::unexpected(other(fmt::format("Invalid release JSON: {}", manifest.error())));
  // Compared before the bundle is looked up, so a release that isn't newer is no error even
  // without one for this system. With 1.0.17 running, 1.0.17-rc.1 and 1.0.17+b2 both end here;
  // 1.0.18 goes on.
  if (!newer_than(manifest->version, u.current)) return std::optional<Release>{};

  // Points into the manifest, which must outlive its use below.
  const PlatformBundle* bundle = manifest->bundle_for(u.platform);
  if (!bundle) return std::unexpected(other(fmt::format("The release has no bundle for platform `{}`", u.platform)));
  // Plain http passes here, unlike for the endpoint: verify_file checks the downloaded bytes
  // against the signature before they are unpacked.
  if (!net::is_http_or_https(bundle->url))
    return std::unexpected(other(fmt::format("Invalid release JSON: unsupported bundle address `{}`", bundle->url)));
  auto signature = read_signature(bundle->signature);
  if (!signature)
    return std::unexpected(other(fmt::format("Invalid release JSON: `platforms.{}`: {}", u.platform, signature.error())));
  // Only version and notes are moved out of the manifest, so `bundle` still points at intact data.
  return std::optional<Release>{Release{std::move(manifest->version), std::move(manifest->notes), manifest->pub_date,
                                        bundle->url, std::move(*signature)}};
}

}  // namespace updater
