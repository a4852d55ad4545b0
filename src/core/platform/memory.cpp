/*
 * Reads the computer's total memory as bytes from sysctl or /proc/meminfo, turns it into MiB and
 * maps that to a recommended game memory. The parsers take plain text and give nothing on bad
 * input; only detect_total_memory_mb runs a program or reads a file, and it puts the fallback in
 * place of a missing value.
 */
#include "platform/memory.hpp"

#include <string>

#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace platform {
namespace {

// Decodes one UTF-8 code point at s[i] (input already known valid).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // The shift leaves the lead byte's payload bits: C2 A0 has n = 2 and mask 0x1F, so 2 << 6 | 0x20
  // gives U+00A0.
  char32_t cp = c & (0x7F >> n);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = static_cast<std::size_t>(n);
  return cp;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
  // Leading.
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len;
    if (!is_unicode_space(decode_at(s, i, len))) break;
    i += len;
  }
  s.remove_prefix(i);
  // Trailing: walk forward and remember where the last non-space ended.
  std::size_t end = 0;
  // A continuation byte cannot be told from a whole character when reading backwards one byte at a
  // time, so the scan goes forward.
  for (std::size_t j = 0; j < s.size();) {
    std::size_t len;
    char32_t c = decode_at(s, j, len);
    j += len;
    if (!is_unicode_space(c)) end = j;
  }
  return s.substr(0, end);
}

std::optional<std::uint64_t> parse_u64_decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Also catches a lone "+".
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(ch - '0');
    // Tested before multiplying, so v * 10 + d cannot wrap: 18446744073709551615 passes, and one
    // more is refused at its last digit.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::optional<std::uint64_t> parse_sysctl_memsize(std::string_view output) {
  // Must come first: decode_at reads continuation bytes without checking the length.
  if (!is_valid_utf8(output)) return std::nullopt;
  return parse_u64_decimal(trim_unicode(output));
}

std::optional<std::uint64_t> parse_proc_meminfo(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.starts_with("MemTotal:")) continue;
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // No digits at all gives an empty text, which the parser refuses.
    auto kb = parse_u64_decimal(line.substr(0, digits));
    std::string_view unit = line.substr(digits);
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    // A missing unit counts as kB; another unit refuses the whole text rather than guess a scale.
    if (!kb || (unit != "kB" && !unit.empty())) return std::nullopt;
    if (*kb > UINT64_MAX / 1024) return std::nullopt;
    return *kb * 1024;
  }
  return std::nullopt;
}

std::uint64_t detect_total_memory_mb(TargetOs os) {
  std::optional<std::uint64_t> bytes;
  if (os == TargetOs::MacOs) {
    // The exit status is not looked at: the output alone decides.
    if (auto r = run_capture({"sysctl", "-n", "hw.memsize"})) bytes = parse_sysctl_memsize(r->out);
  } else if (auto text = read_file("/proc/meminfo")) {
    bytes = parse_proc_meminfo(*text);
  }
  return bytes ? *bytes / 1048576 : kFallbackMemoryMb;
}

// The limits lie below the round sizes: 16 GiB is 16384 MiB, so a machine reporting 15900 still
// gets 5120.
std::uint32_t recommended_ram_mb(std::uint64_t total_mb) {
  if (total_mb >= 24000) return 6144;
  if (total_mb >= 14000) return 5120;
  if (total_mb >= 7000) return 4096;
  return 3072;
}

}  // namespace platform
