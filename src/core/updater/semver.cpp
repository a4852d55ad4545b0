/*
 * Parses, prints and orders semantic versions. Parsing works from the right: build metadata is cut
 * off first, then the pre-release part, which leaves the three numbers. The ordering depends on
 * the parser having refused leading zeros in numeric identifiers, so a SemVer filled in by hand
 * must keep to that rule too.
 */
#include "updater/semver.hpp"

#include <charconv>

#include <fmt/format.h>

namespace updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return !s.empty();
}

// A numeric part: digits only, no leading zero unless it is "0", fits 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
  // from_chars would stop quietly at a non-digit, so the characters are checked first. It still
  // reports overflow: 18446744073709551616, one past the 64-bit maximum, is refused.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Empty parts are kept, so "1..2" gives three and an empty text gives one; the callers refuse
// them.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto dot = s.find('.');
    parts.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

bool valid_identifiers(std::string_view s, bool numeric_rule) {
  for (auto id : split_dots(s)) {
    if (id.empty()) return false;
    for (char c : id)
      if (!is_ident_char(c)) return false;
    // Only pre-release identifiers are held to this: "01" fails there but passes as build
    // metadata, and "01a" passes in both because it is not a number.
    if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

// Numbers are never converted, so identifiers too long for 64 bits still compare correctly: "9" is
// below "10" because it is shorter. Text follows character codes, which puts "Beta" before
// "alpha".
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // Without leading zeros a longer number is larger; equal lengths compare as text.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto fail = [&] { return std::unexpected(fmt::format("invalid semantic version `{}`", text)); };
  std::string_view rest = text;
  SemVer v;
  // The "+" must be looked for before the "-", since build metadata may contain hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return fail();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
  // single identifier "a-b".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return fail();
    for (auto id : split_dots(pre)) v.pre.emplace_back(id);
    rest = rest.substr(0, dash);
  }
  auto core = split_dots(rest);
  if (core.size() != 3 || !read_number(core[0], v.major) || !read_number(core[1], v.minor) ||
      !read_number(core[2], v.patch))
    return fail();
  return v;
}

std::string to_string(const SemVer& v) {
  std::string out = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
  for (std::size_t i = 0; i < v.pre.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += v.pre[i];
  }
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
  if (a.pre.empty()) return std::strong_ordering::greater;
  if (b.pre.empty()) return std::strong_ordering::less;
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // All shared identifiers were equal, so the length decides: "1.0.0-alpha" comes before
  // "1.0.0-alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace updater
