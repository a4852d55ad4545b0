/*
 * Reads a date strictly from left to right and prints it in a different layout. The parser moves
 * one cursor through small helpers that advance it only on success, checks the shape first and the
 * date and time ranges last. The offset is kept beside the local time and never applied to it.
 */
#include "updater/pub_date.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace updater {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `m` must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Exactly `n` digits at `at`; advances past them.
bool digits(std::string_view s, std::size_t& at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[at + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  at += n;
  return true;
}

bool take(std::string_view s, std::size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::expected<PubDate, std::string> parse_rfc3339(std::string_view s) {
  auto fail = [&] { return std::unexpected(fmt::format("invalid RFC 3339 date `{}`", s)); };
  PubDate d;
  std::size_t at = 0;
  if (!digits(s, at, 4, d.year) || !take(s, at, '-') || !digits(s, at, 2, d.month) || !take(s, at, '-') ||
      !digits(s, at, 2, d.day))
    return fail();
  if (at >= s.size() || (s[at] != 'T' && s[at] != 't' && s[at] != ' ')) return fail();
  ++at;
  if (!digits(s, at, 2, d.hour) || !take(s, at, ':') || !digits(s, at, 2, d.minute) || !take(s, at, ':') ||
      !digits(s, at, 2, d.second))
    return fail();
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t first = at;
    // The first fraction digit is worth 100,000,000 nanoseconds and each later one a tenth of
    // that: ".25" gives 200,000,000 + 50,000,000. A tenth digit is refused, not rounded.
    std::uint32_t scale = 100'000'000;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (at - first >= 9) return fail();
      d.nanosecond += static_cast<std::uint32_t>(s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return fail();
  }
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const int sign = s[at] == '-' ? -1 : 1;
    ++at;
    int oh = 0, om = 0;
    if (!digits(s, at, 2, oh) || !take(s, at, ':') || !digits(s, at, 2, om) || oh > 23 || om > 59) return fail();
    // The sign covers hours and minutes together: "-05:30" becomes -(18000 + 1800) = -19800.
    d.offset_seconds = sign * (oh * 3600 + om * 60);
  } else {
    return fail();
  }
  if (at != s.size()) return fail();
  // The month is tested before days_in uses it, so this order matters. A leap second, written as
  // 60, is refused.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in(d.year, d.month) || d.hour > 23 ||
      d.minute > 59 || d.second > 59)
    return fail();
  return d;
}

std::string format_pub_date(const PubDate& d) {
  // Padding to nine digits keeps the leading zeros that give the fraction its value: 5,000,000
  // becomes "005000000", then "005".
  std::string fraction = fmt::format("{:09}", d.nanosecond);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // The sign is printed once, so the parts are taken from the absolute value: -19800 prints as
  // "-05:30:00".
  const int off = std::abs(d.offset_seconds);
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", d.year, d.month, d.day, d.hour,
                     d.minute, d.second, fraction, d.offset_seconds < 0 ? '-' : '+', off / 3600, off / 60 % 60,
                     off % 60);
}

}  // namespace updater
