/*
 * Makes the random values of one sign-in and codes text for URL queries. Verifier and state both
 * draw on fill_random, which either fills its buffer or throws; the challenge is derived from the
 * verifier alone.
 */
#include "auth/pkce.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace auth {
namespace {

constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

void fill_random(char* out, std::size_t n) {
  while (n > 0) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from where it stopped.
    ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No secure source at all: better to stop than to sign in with guessable secrets.
      throw std::runtime_error("getrandom failed");
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string random_verifier() {
  static_assert(kUnreserved.size() == 66);
  constexpr unsigned kLimit = 256 - 256 % 66;  // 198: bytes at or above it would favour the first characters
  std::string out;
  out.reserve(64);
  // About 74 of 96 bytes pass the limit on average (96 * 198 / 256), so one fill is usually enough
  // for 64 characters.
  char pool[96];
  while (out.size() < 64) {
    fill_random(pool, sizeof pool);
    for (char c : pool) {
      auto b = static_cast<unsigned char>(c);
      if (b >= kLimit) continue;
      // 198 is 3 * 66, so each character has exactly three bytes that lead to it: 0, 66 and 132
      // all give "A".
      out += kUnreserved[b % 66];
      if (out.size() == 64) break;
    }
  }
  return out;
}

std::string s256_challenge(std::string_view verifier) {
  platform::Sha256 h;
  h.update(verifier);
  // The raw digest is encoded, not its hexadecimal text, as the S256 method demands.
  return platform::base64url_encode(h.raw());
}

std::string random_state() {
  char bytes[32];
  fill_random(bytes, sizeof bytes);
  return platform::base64url_encode(std::string_view(bytes, sizeof bytes));
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Without the unsigned cast a byte above 127 could be negative, and the shift below would
    // index outside kHex.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Works byte by byte: "/" (0x2F) becomes "%2F", and a two-byte UTF-8 letter becomes two
      // escapes.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      // The bound needs two characters after "%", so "%41" gives "A" while a trailing "%4" stays
      // as written.
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Repaired only at the end, since the bytes of one letter may come from several escapes.
  return platform::utf8_lossy(out);
}

}  // namespace auth
