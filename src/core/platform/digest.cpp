/*
 * Computes SHA-256 and SHA-1 through OpenSSL and converts bytes to hex and to two forms of base64.
 * Sha256 and Sha1 each own a DigestState and forward to it; bytes go in through update, in as many
 * pieces as the caller likes, and raw or hex ends the message. The algorithm descriptors are
 * shared by the whole process and set up on first use. Digest failures throw, while malformed
 * base64 is reported as an empty optional.
 */
#include "platform/digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace platform {

namespace detail {

// Owns one OpenSSL context and frees it in the destructor. Copying is deleted because two copies
// would free the same context; `md` is only borrowed and is kept so that finish can start again.
struct DigestState {
  explicit DigestState(const EVP_MD* md) : md(md), ctx(EVP_MD_CTX_new()) {
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, md, nullptr) != 1) throw std::runtime_error("digest init failed");
  }
  ~DigestState() { EVP_MD_CTX_free(ctx); }
  DigestState(const DigestState&) = delete;
  DigestState& operator=(const DigestState&) = delete;

  void update(std::string_view bytes) {
    // An empty view adds nothing to a digest and may hold a null pointer, so OpenSSL is not called
    // for it.
    if (!bytes.empty() && EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) != 1)
      throw std::runtime_error("digest update failed");
  }
  // Finalises and at once initialises the context for a new message. Calling raw() and then hex()
  // therefore gives the digest of the data first and that of empty input second; keep the first
  // result if both forms are needed.
  std::string finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, out.data(), &len) != 1 || EVP_DigestInit_ex(ctx, md, nullptr) != 1)
      throw std::runtime_error("digest final failed");
    // Only `len` bytes of the buffer are the digest: 32 for SHA-256, 20 for SHA-1. The string is
    // binary and may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(out.data()), len);
  }

  const EVP_MD* md;
  EVP_MD_CTX* ctx;
};

namespace {

// Given as EVP_sha256(), OpenSSL 3 looks the algorithm up again at every initialisation, under a lock all threads
// share (5 µs an initialisation with 16 threads hashing); fetched once, it does not. Kept for the process's life.
const EVP_MD* fetched(const char* name, const EVP_MD* legacy) {
  // When no provider offers the algorithm under this name the fetch gives null, and the built-in
  // descriptor is used instead.
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md != nullptr ? md : legacy;
}

const EVP_MD* sha256_md() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // fetch is not repeated.
  static const EVP_MD* const md = fetched("SHA2-256", EVP_sha256());
  return md;
}

const EVP_MD* sha1_md() {
  static const EVP_MD* const md = fetched("SHA1", EVP_sha1());
  return md;
}

}  // namespace

}  // namespace detail

Sha256::Sha256() : state_(std::make_unique<detail::DigestState>(detail::sha256_md())) {}
// Defined here, where DigestState is a complete type, as destroying it through the unique_ptr
// requires. A moved-from object has no state left and must be assigned a new one before update,
// raw or hex.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
void Sha256::update(std::string_view bytes) { state_->update(bytes); }
std::string Sha256::raw() { return state_->finish(); }
std::string Sha256::hex() { return hex_lower(state_->finish()); }

Sha1::Sha1() : state_(std::make_unique<detail::DigestState>(detail::sha1_md())) {}
Sha1::~Sha1() = default;
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;
void Sha1::update(std::string_view bytes) { state_->update(bytes); }
std::string Sha1::raw() { return state_->finish(); }
std::string Sha1::hex() { return hex_lower(state_->finish()); }

std::string sha256_hex(std::string_view bytes) {
  Sha256 d;
  d.update(bytes);
  return d.hex();
}

std::string sha1_hex(std::string_view bytes) {
  Sha1 d;
  d.update(bytes);
  return d.hex();
}

std::string hex_lower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Iterating as unsigned char keeps bytes from 0x80 up from becoming negative indexes. 0xAF gives
  // "a" from its high half, then "f" from its low half.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0x0f]);
  }
  return out;
}

namespace {

// The alphabets differ only in their last two characters, values 62 and 63.
constexpr std::string_view k_standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view k_url_safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Three bytes become four characters of 6 bits each: "Man" gives "TWFu". A shorter tail is filled
// with zero bits, so "Ma" gives "TWE=" and "M" gives "TQ==", or "TWE" and "TQ" without padding.
std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned char prevent sign extension, which would set the bits of the
    // neighbouring bytes.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// `padded`: the text must be a multiple of four with "=" filling the last group; otherwise "=" is refused.
std::optional<std::string> decode(std::string_view text, std::string_view alphabet, bool padded) {
  // Maps each byte to its 6-bit value, or -1 outside the alphabet. "=" is not in the table, so one
  // that is not stripped as padding below makes the text invalid.
  std::array<int, 256> value{};
  value.fill(-1);
  for (std::size_t k = 0; k < alphabet.size(); ++k) value[static_cast<unsigned char>(alphabet[k])] = static_cast<int>(k);

  std::size_t data_len = text.size();
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    // At most two "=" are removed. "TQ==" leaves two characters of data, while "T===" still ends
    // in "=" and is refused in the loop.
    if (data_len > 0 && text[data_len - 1] == '=') --data_len;
    if (data_len > 0 && text[data_len - 1] == '=') --data_len;
  }
  // A single character left over carries 6 bits, too few for a byte. With padding this cannot
  // occur, so the test matters for the unpadded form.
  if (data_len % 4 == 1) return std::nullopt;

  std::string out;
  out.reserve(data_len * 3 / 4);
  // `bits` counts the low bits of `acc` not yet written out. Older bits may shift off the top,
  // which is harmless because they were already used. "TQ" ends with four zero bits and decodes to
  // "M"; "TR" ends with 0001 and is refused.
  unsigned acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    int v = value[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so each byte string has exactly one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, k_standard, true); }
std::optional<std::string> base64_decode(std::string_view text) { return decode(text, k_standard, true); }
// The URL-safe pair neither writes nor accepts "=", so padded text has to go through
// base64_decode, which knows only the standard alphabet.
std::string base64url_encode(std::string_view bytes) { return encode(bytes, k_url_safe, false); }
std::optional<std::string> base64url_decode(std::string_view text) { return decode(text, k_url_safe, false); }

}  // namespace platform
