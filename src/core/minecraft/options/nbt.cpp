/*
 * Turns tags, integers and text into NBT bytes, which Writer appends to one buffer. Writer tracks
 * no nesting, so the caller has to emit tags, payloads and End bytes in a valid order.
 */
#include "minecraft/options/nbt.hpp"

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace minecraft::nbt {

namespace {

void put_utf8_unit(std::string& out, std::uint32_t u) {  // u < 0x10000, encoded in 1 to 3 bytes
  // Zero is kept out of the one-byte form and falls to the two-byte branch, which yields C0 80.
  if (u != 0 && u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

std::string modified_utf8(std::string_view input) {
  // After this the text is valid UTF-8, so the lead byte alone gives the length and text[i + k]
  // stays in bounds.
  const std::string text = platform::utf8_lossy(input);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    std::size_t len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F, len = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F, len = 3;
    } else {
      cp = b & 0x07, len = 4;
    }
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, split into D83D and DE00 and written as ED A0 BD ED B8 80.
      cp -= 0x10000;
      put_utf8_unit(out, 0xD800 | (cp >> 10));
      put_utf8_unit(out, 0xDC00 | (cp & 0x3FF));
    } else {
      put_utf8_unit(out, cp);
    }
  }
  return out;
}

void Writer::raw_string(std::string_view s) {
  // High byte first: a length of 300 is written as 01 2C. The caller must keep the length within
  // 16 bits.
  byte(static_cast<std::uint8_t>(s.size() >> 8));
  byte(static_cast<std::uint8_t>(s.size() & 0xFF));
  out_ += s;
}

void Writer::tag(Tag t, std::string_view name) {
  byte(t);
  raw_string(name);  // names are short ASCII constants
}

void Writer::i32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(u >> shift));
}

std::expected<void, std::string> Writer::string(std::string_view utf8) {
  std::string m = modified_utf8(utf8);
  // Measured after the conversion, which can lengthen the text: the prefix counts encoded bytes.
  if (m.size() > 0xFFFF) return std::unexpected(fmt::format("string of {} bytes is too long for NBT", m.size()));
  raw_string(m);
  return {};
}

}  // namespace minecraft::nbt
