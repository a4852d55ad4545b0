// Small text helpers of the crash diagnosis, on valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace minecraft {

// White space in the Unicode sense removed at both ends.
std::string_view trim_unicode(std::string_view s);
// The first white-space-separated field.
std::string_view first_field(std::string_view s);
// Lower case for matching the ASCII patterns. Besides A-Z only U+212A KELVIN SIGN lowers to an ASCII letter, so
// that is the one other character folded; everything else stays as it is.
std::string lower_case_for_match(std::string_view s);
// The last character boundary at or before `pos`, and the first at or after it.
std::size_t utf8_floor(std::string_view s, std::size_t pos);
std::size_t utf8_ceil(std::string_view s, std::size_t pos);

}  // namespace minecraft
