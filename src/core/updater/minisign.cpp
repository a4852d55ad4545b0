/*
 * Decodes minisign keys and signatures and checks an open file against them. Both readers undo an
 * outer Base64 layer, split the text into lines, undo a second layer on the binary lines and slice
 * those bytes at fixed offsets. The check then compares key ids, verifies the file signature over
 * a digest or over the mapped file, and last verifies the signature that covers the trusted
 * comment. It moves the descriptor's position, so a caller that reads the file afterwards must
 * seek first.
 */
#include "updater/minisign.hpp"

#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The lines of a small text file: each ends in "\n" (a final line may lack it); a "\r" before it is dropped.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text, std::size_t count) {
  // The views point into `text`, which must outlive them. A final line feed adds no line, so
  // "a\nb\n" gives two, but a blank line in between counts.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// Copies N bytes without looking at the length of `from`, so callers check the decoded size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_verify(const PublicKey& key, const std::array<std::uint8_t, 64>& sig, const unsigned char* msg,
                    std::size_t len) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole message in a
  // single EVP_DigestVerify call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  static const unsigned char empty = 0;
  // Only 1 means a match. A mismatch and an internal error both come out as false. An empty
  // message is given a real address because legacy_verify passes null for an empty file.
  return EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), len ? msg : &empty, len) == 1;
}

// BLAKE2b-512 of the file, read through a buffer.
std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_of(int fd) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
    return std::unexpected(std::string("BLAKE2b-512 is not available"));
  // One megabyte at a time keeps memory use the same whatever the bundle's size.
  std::vector<unsigned char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A signal can interrupt the read before any byte arrives; that is retried, not reported as a
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fmt::format("cannot read the update bundle: {}", platform::errno_text(errno)));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  std::array<std::uint8_t, 64> out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size())
    return std::unexpected(std::string("BLAKE2b-512 failed"));
  return out;
}

// The legacy form signs the file itself, which Ed25519 needs whole: it is mapped, not read into memory.
std::expected<bool, std::string> legacy_verify(const PublicKey& key, const Signature& s, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return std::unexpected(fmt::format("cannot read the update bundle: {}", platform::errno_text(errno)));
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file is checked as an empty message instead.
  if (size == 0) return ed25519_verify(key, s.signature, nullptr, 0);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED)
    return std::unexpected(fmt::format("cannot read the update bundle: {}", platform::errno_text(errno)));
  bool ok = ed25519_verify(key, s.signature, static_cast<const unsigned char*>(map), size);
  ::munmap(map, size);
  return ok;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  std::uint64_t n = 0;
  // Starting from the last byte makes the first one the least significant: 01 02 followed by six
  // zero bytes gives 0x201, printed as "201" without leading zeros.
  for (auto it = id.rbegin(); it != id.rend(); ++it) n = (n << 8) | *it;
  return fmt::format("{:X}", n);
}

std::expected<PublicKey, std::string> read_public_key(std::string_view configured) {
  auto fail = [](std::string_view why) { return std::unexpected(fmt::format("invalid update public key: {}", why)); };
  auto file = platform::base64_decode(configured);
  if (!file) return fail("not Base64");
  auto lines = lines_of(*file, 2);
  if (!lines || !(*lines)[0].starts_with(kUntrusted)) return fail("not a minisign public-key file");
  auto raw = platform::base64_decode((*lines)[1]);
  // 42 bytes are 2 of algorithm tag, 8 of key id and 32 of key, which the slices below rely on.
  if (!raw || raw->size() != 42) return fail("the key line is not 42 bytes of Base64");
  if (raw->substr(0, 2) != "Ed") return fail("unsupported key algorithm");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view encoded) {
  auto fail = [](std::string_view why) { return std::unexpected(fmt::format("invalid signature: {}", why)); };
  auto file = platform::base64_decode(encoded);
  if (!file) return fail("not Base64");
  auto lines = lines_of(*file, 4);
  // The four lines are an untrusted comment, the signature, the trusted comment and the global
  // signature. Testing the prefix of the third also makes it long enough for the substr that
  // strips it below.
  if (!lines || !(*lines)[0].starts_with(kUntrusted) || !(*lines)[2].starts_with(kTrusted))
    return fail("not a minisign signature file");
  auto raw = platform::base64_decode((*lines)[1]);
  auto global = platform::base64_decode((*lines)[3]);
  // 74 bytes are 2 of algorithm tag, 8 of key id and 64 of signature.
  if (!raw || raw->size() != 74) return fail("the signature line is not 74 bytes of Base64");
  if (!global || global->size() != 64) return fail("the trusted-comment signature is not 64 bytes of Base64");
  Signature s;
  // The two tags differ only in the case of the second letter, so the comparison must stay
  // case-sensitive.
  const std::string_view tag = std::string_view(*raw).substr(0, 2);
  if (tag == "Ed") s.form = SignatureForm::Legacy;
  else if (tag == "ED") s.form = SignatureForm::Prehashed;
  else return fail(fmt::format("unsupported signature algorithm `{}`", platform::utf8_lossy(tag)));
  copy_into(s.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(s.signature, std::string_view(*raw).substr(10, 64));
  s.trusted_comment = std::string((*lines)[2].substr(kTrusted.size()));
  copy_into(s.global, *global);
  return s;
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& s, int fd) {
  // Compared before any reading, so a bundle signed with a different key gets its own message and
  // costs no hashing.
  if (s.key_id != key.key_id)
    return std::unexpected(fmt::format("the update is signed by another key (key id {}, expected {})",
                                       key_id_text(s.key_id), key_id_text(key.key_id)));
  // blake2b_of reads from the current position; without the rewind it would hash only what follows
  // it. The mapped form starts at offset 0 anyway.
  if (::lseek(fd, 0, SEEK_SET) != 0)
    return std::unexpected(fmt::format("cannot read the update bundle: {}", platform::errno_text(errno)));
  bool good = false;
  if (s.form == SignatureForm::Prehashed) {
    auto digest = blake2b_of(fd);
    if (!digest) return std::unexpected(digest.error());
    // In this form the signed message is the 64-byte digest itself, not the file.
    good = ed25519_verify(key, s.signature, digest->data(), digest->size());
  } else {
    auto checked = legacy_verify(key, s, fd);
    if (!checked) return std::unexpected(checked.error());
    good = *checked;
  }
  if (!good) return std::unexpected(std::string("the update bundle does not match its signature"));

  // The global signature covers the 64 raw signature bytes followed directly by the comment text,
  // without its prefix or line ending. This ties the comment to this one signature, so a comment
  // taken from another signature fails.
  std::string signed_comment(reinterpret_cast<const char*>(s.signature.data()), s.signature.size());
  signed_comment += s.trusted_comment;
  if (!ed25519_verify(key, s.global, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                      signed_comment.size()))
    return std::unexpected(std::string("the trusted comment does not match its signature"));
  return {};
}

}  // namespace updater
