// Digests and Base64, shared by downloads (SHA-1, SHA-256), screenshots and backups (Base64) and the sign-in
// (URL-safe Base64). Digests are incremental, so bytes can be hashed while they stream in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace detail {
struct DigestState;
}

// One running digest. `update` any number of times, then `hex` once (lower-case hexadecimal, two digits a byte).
// After `hex` the object starts over, empty.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void update(std::string_view bytes);
  std::string raw();  // the 32 digest bytes; starts over like `hex`
  std::string hex();

 private:
  std::unique_ptr<detail::DigestState> state_;
};

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(Sha1&&) noexcept;
  Sha1& operator=(Sha1&&) noexcept;
  void update(std::string_view bytes);
  std::string raw();  // the 20 digest bytes
  std::string hex();

 private:
  std::unique_ptr<detail::DigestState> state_;
};

std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);
std::string hex_lower(std::string_view bytes);

// RFC 4648 standard alphabet, padded, no line breaks.
std::string base64_encode(std::string_view bytes);
// Strict: standard alphabet, padding required, no whitespace, zero bits after the last symbol. Nothing on bad input.
std::optional<std::string> base64_decode(std::string_view text);

// RFC 4648 URL-safe alphabet ("-", "_"), without padding.
std::string base64url_encode(std::string_view bytes);
// Strict URL-safe decoding; padding is refused.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace platform
