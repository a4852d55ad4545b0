// minisign's public keys and signatures, and checking a file against them (Ed25519 and BLAKE2b-512 from
// OpenSSL). Both signature forms are understood: the legacy "Ed" (Ed25519 over the file) and the pre-hashed "ED"
// (Ed25519 over the file's BLAKE2b-512), the form minisign makes by default.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureForm { Legacy, Prehashed };

struct Signature {
  SignatureForm form = SignatureForm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;              // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global{};    // over signature + trusted comment
};

// The configured key: the standard Base64 of a minisign public-key file (an untrusted-comment line and the key
// line, each ending in a line feed), 152 characters for most of minisign's own files.
std::expected<PublicKey, std::string> read_public_key(std::string_view configured);

// A release's signature: the standard Base64 of a whole minisign signature file (four lines).
std::expected<Signature, std::string> read_signature(std::string_view encoded);

// Whether `signature` was made by `key` over the bytes of the open file `fd` (read from its start) and its
// trusted comment by the same key. A key id that differs, a bad file signature and a bad trusted comment are
// each refused with their own text.
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature, int fd);

// A key id as minisign prints it in its comments: the bytes as a little-endian number in upper-case hexadecimal.
std::string key_id_text(const KeyId& id);

}  // namespace updater
