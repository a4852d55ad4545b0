// Semantic versions (semver.org 2.0.0): the running launcher's package version and the versions releases carry.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
  std::string build;             // build metadata without "+"; never part of the order
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly: no leading "v", no leading zeros in numbers, no empty identifiers.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// The version as semver prints it, "-PRE" and "+BUILD" only when present.
std::string to_string(const SemVer& v);

// Precedence: numbers, then a pre-release before its release, identifiers compared one by one (numeric ones as
// numbers and below alphanumeric ones, a shorter list first when all else is equal). Build metadata is ignored.
std::strong_ordering compare(const SemVer& a, const SemVer& b);
inline bool newer_than(const SemVer& a, const SemVer& b) { return compare(a, b) == std::strong_ordering::greater; }

}  // namespace updater
