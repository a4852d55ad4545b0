// A minimal writer of uncompressed NBT, the game's binary format (big-endian integers, strings in Java's
// modified UTF-8 with a 16-bit byte length).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace minecraft::nbt {

enum Tag : std::uint8_t { End = 0, Byte = 1, String = 8, List = 9, Compound = 10 };

// Java's modified UTF-8 of UTF-8 text: U+0000 as C0 80, code points above U+FFFF as two 3-byte surrogates.
// Invalid input sequences become U+FFFD.
std::string modified_utf8(std::string_view utf8);

class Writer {
 public:
  void tag(Tag t, std::string_view name);  // type byte and name
  void byte(std::uint8_t b) { out_ += static_cast<char>(b); }
  void i32(std::int32_t v);
  // A string payload; refused when its modified UTF-8 form is 65536 bytes or longer.
  std::expected<void, std::string> string(std::string_view utf8);

  const std::string& bytes() const { return out_; }

 private:
  void raw_string(std::string_view mutf8);
  std::string out_;
};

}  // namespace minecraft::nbt
