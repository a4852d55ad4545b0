// A release's publication date: read from RFC 3339 text, printed as the update check answers it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace updater {

// A date and time of day in its own UTC offset (not converted).
struct PubDate {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

// "YYYY-MM-DDTHH:MM:SS[.F]Z" or "...±HH:MM" ("t", "z" and a space in place of "T" accepted); up to nine
// fraction digits; every field range-checked, the day against its month.
std::expected<PubDate, std::string> parse_rfc3339(std::string_view text);

// "YYYY-MM-DD H:MM:SS.F ±HH:MM:SS": hour unpadded, the fraction with trailing zeros removed but at least one
// digit, "-" when any part of the offset is negative. E.g. "2025-03-01 9:30:00.0 +00:00:00".
std::string format_pub_date(const PubDate& d);

}  // namespace updater
