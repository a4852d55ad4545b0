/*
 * Scans text byte by byte for the crash diagnosis: trims white space, takes a first field, folds
 * case, moves a cut to a character boundary and masks session tokens. Trimming and field splitting
 * share one recogniser, space_at; space_before finds the start of the preceding character and asks
 * it. Nothing is kept between calls. Trimmed results are views into the caller's text and must not
 * outlive it, while folding and masking build new strings.
 */
#include "minecraft/crash/text.hpp"

#include "minecraft/crash/diagnosis.hpp"

namespace minecraft {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the white-space character at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  // Positions past the end read as 0, which matches none of the bytes tested below, so a sequence
  // cut off by the end of the text is no white space.
  auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0D)) return 1;
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c0 == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                 // U+2000..200A, 2028, 2029, 202F
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // Steps back over continuation bytes, at most four bytes in all. For "a" followed by E2 80 89,
  // `end` is 4, `start` stops at 1, and space_at gives 3, which is 4 - 1.
  std::size_t start = end;
  do {
    if (start == 0) return 0;
    --start;
  } while (start > 0 && continuation(static_cast<unsigned char>(s[start])) && end - start < 4);
  std::size_t n = space_at(s, start);
  // The lengths must agree: in a space followed by a stray 0x80, space_at finds 1 byte but the
  // span is 2, so nothing is trimmed.
  return n == end - start ? n : 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  std::size_t from = 0, to = s.size();
  while (from < to) {
    std::size_t n = space_at(s, from);
    if (!n) break;
    from += n;
  }
  while (to > from) {
    std::size_t n = space_before(s, to);
    if (!n) break;
    to -= n;
  }
  return s.substr(from, to - from);
}

std::string_view first_field(std::string_view s) {
  s = trim_unicode(s);
  std::size_t i = 0;
  while (i < s.size() && !space_at(s, i)) ++i;
  return s.substr(0, i);
}

std::string lower_case_for_match(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x84 &&
               static_cast<unsigned char>(s[i + 2]) == 0xAA) {
      // Three bytes become one, so offsets in the result need not fit the original text.
      out += 'k';
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// With the two bytes of "é" and `pos` 1, this gives 0 and utf8_ceil gives 2. Positions past the
// end become the size.
std::size_t utf8_floor(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  while (pos > 0 && continuation(static_cast<unsigned char>(s[pos]))) --pos;
  return pos;
}

std::size_t utf8_ceil(std::string_view s, std::size_t pos) {
  while (pos < s.size() && continuation(static_cast<unsigned char>(s[pos]))) ++pos;
  return pos;
}

namespace {

constexpr std::string_view kMask = "***";

bool token_char(char c) { return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\''); }

}  // namespace

// One pass from left to right: everything before `i` is already in `out`, masked where needed.
std::string mask_session_tokens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    constexpr std::string_view flag = "--accessToken";
    constexpr std::string_view session = "Session ID is token:";
    if (text.substr(i).starts_with(flag)) {
      out += flag;
      i += flag.size();
      std::size_t j = i;
      if (j < text.size() && text[j] == '=') {
        ++j;
      } else {
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j == i) continue;  // "--accessTokenX": some other word
      }
      // A quoted value (a command line shown with its quotes) is masked up to its closing quote.
      if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
        auto close = text.find(text[j], j + 1);
        if (close == std::string_view::npos || text.substr(j, close - j).find('\n') != std::string_view::npos) {
          out.append(text.substr(i, j - i + 1));
          i = j + 1;
          continue;
        }
        out.append(text.substr(i, j - i + 1));
        out += kMask;
        // `i` stays on the closing quote, which the next round copies: "abc" in quotes becomes ***
        // in the same quotes.
        i = close;
        continue;
      }
      out.append(text.substr(i, j - i));
      std::size_t k = j;
      while (k < text.size() && token_char(text[k])) ++k;
      if (k > j) out += kMask;
      i = k;
    } else if (text.substr(i).starts_with(session)) {
      out += session;
      i += session.size();
      std::size_t k = i;
      while (k < text.size() && text[k] != ':' && token_char(text[k]) && text[k] != ')') ++k;
      if (k > i) out += kMask;
      i = k;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace minecraft
