/*
 * Checks the hashes and the text encodings against published test values and against each other.
 * The incremental hashers have to agree with the one-call functions however the input is cut up,
 * and both base64 variants have to give back what they encoded while refusing text that an encoder
 * would not write.
 */
#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Digest, KnownVectors) {
  EXPECT_EQ(platform::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(platform::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(platform::sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(platform::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Leading zero nibbles are written: "\x0f" hex-encodes as "0f".
  EXPECT_EQ(platform::hex_lower(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(Digest, IncrementalEqualsWholeAndStartsOverAfterHex) {
  const std::string million(1'000'000, 'a');
  platform::Sha256 sha256;
  platform::Sha1 sha1;
  // Pieces of 999 bytes do not line up with the 64-byte blocks of either hash, so leftovers are
  // carried from call to call. The last piece is a single byte, 1'000'000 - 1001 * 999, and substr
  // shortens it by itself.
  for (std::size_t at = 0; at < million.size(); at += 999) {
    sha256.update(std::string_view(million).substr(at, 999));
    sha1.update(std::string_view(million).substr(at, 999));
  }
  EXPECT_EQ(sha256.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha1.hex(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // Without the fresh start after hex(), these three bytes would be added to the million before
  // them.
  sha256.update("abc");
  EXPECT_EQ(sha256.hex(), platform::sha256_hex("abc"));
  EXPECT_EQ(sha256.raw().size(), 32u);
}

TEST(Base64, Rfc4648VectorsRoundTrip) {
  // Lengths 0 to 6 pass twice through each padding. The last case is made of the values 62 and 63
  // only, the two characters in which the alphabets differ.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(platform::base64_encode(bytes), text);
    EXPECT_EQ(platform::base64_decode(text), bytes) << text;
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(platform::base64_decode(platform::base64_encode(all)), all);
  EXPECT_EQ(platform::base64url_decode(platform::base64url_encode(all)), all);
}

TEST(Base64, RefusesMalformedText) {
  // Zh== has its padding, but h leaves a 1 among the bits that belong to no byte; only Zg== is the
  // proper spelling. Line breaks, spaces and the URL alphabet are refused as well.
  for (const char* bad : {"Zg=", "Zg", "Zh==", "Zm9v\n", "Zm9v Yg==", "Zm=v", "====", "Z===", "-_8=", "Zm9vYg==="}) {
    EXPECT_FALSE(platform::base64_decode(bad).has_value()) << bad;
  }
}

TEST(Base64Url, UrlSafeAlphabetWithoutPadding) {
  EXPECT_EQ(platform::base64url_encode(std::string("\xfb\xff", 2)), "-_8");
  EXPECT_EQ(platform::base64url_encode("f"), "Zg");
  EXPECT_EQ(platform::base64url_decode("-_8"), std::string("\xfb\xff", 2));
  // A single character holds six bits, too few for a byte, and Zh again has leftover bits set.
  for (const char* bad : {"Zg==", "+/8", "Z", "Zh"}) EXPECT_FALSE(platform::base64url_decode(bad).has_value()) << bad;
}

}  // namespace
