// Signatures made by Debian's minisign with throw-away keys, checked by ours.
#include "updater/minisign.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "app/config.hpp"
#include "platform/digest.hpp"
#include "platform/fd.hpp"
#include "release_host.hpp"
#include "support/random_bytes.hpp"

using testing_support::random_bytes;
using testing_support::TempDir;
using testing_support::write_text;
using updater_test::make_key;
using updater_test::sign_bytes;

namespace {

// Splits at '\n' and drops it. A final newline adds no empty line: "a\nb\n" gives "a" and "b",
// because the loop ends once `at` reaches the size. Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    // Without a further newline nl is npos; the length is then longer than what remains and substr
    // clamps it to the end of the text.
    lines.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

// The signature file behind a manifest's signature text, edited line by line.
template <class F>
std::string edit_signature(const std::string& encoded, F&& edit) {
  // The decoded value is dereferenced unchecked, so `encoded` must be valid Base64, as the text
  // from sign_bytes is.
  auto lines = split_lines(*platform::base64_decode(encoded));
  edit(lines);
  std::string out;
  // Each line gets its newline back, so an edit may add, change or erase whole lines without
  // handling line ends.
  for (const auto& l : lines) out += l + "\n";
  return platform::base64_encode(out);
}

// The raw bytes of the signature line, edited.
template <class F>
std::string edit_signature_bytes(const std::string& encoded, F&& edit) {
  return edit_signature(encoded, [&](std::vector<std::string>& lines) {
    auto raw = *platform::base64_decode(lines[1]);
    edit(raw);
    lines[1] = platform::base64_encode(raw);
  });
}

// Gives each test its own directory with two key pairs: key_ is the one verify() accepts, other_
// stands for a foreign signer.
class Minisign : public ::testing::Test {
 protected:
  // The second pair is named "other" so that its files do not overwrite release.key and
  // release.pub in the same directory.
  Minisign() : key_(make_key(dir_.path())), other_(make_key(dir_.path(), "other")) {}

  // Takes the whole route of a check: store the bytes, read the configured key, read the signature
  // text, verify the open file. A signature that cannot be read and one that does not match both
  // come back as an error string, so one table can cover both.
  std::expected<void, std::string> verify(const std::string& file_bytes, const std::string& signature_text) {
    write_text(dir_ / "bundle", file_bytes);
    auto key = updater::read_public_key(key_.configured);
    EXPECT_TRUE(key) << key.error();
    auto sig = updater::read_signature(signature_text);
    if (!sig) return std::unexpected(sig.error());
    platform::Fd fd(::open((dir_ / "bundle").c_str(), O_RDONLY | O_CLOEXEC));
    return updater::verify_file(*key, *sig, fd.get());
  }

  // Must stay declared before the keys: members are initialised in declaration order, and make_key
  // writes into this directory.
  TempDir dir_;
  updater_test::SigningKey key_;
  updater_test::SigningKey other_;
};

}  // namespace

// Signs each input in both forms with key_, checks what read_signature makes of the text, then
// runs the full verification. The form and trusted comment are checked apart from verify(), which
// would not show them.
TEST_F(Minisign, BothFormsOfTheRightKeyAreAccepted) {
  // Larger than the read buffer, so the pre-hash runs over several reads; and the empty file.
  for (const std::string& bytes : {random_bytes(3 << 20, 5), std::string()}) {
    for (bool legacy : {false, true}) {
      auto sig_text = sign_bytes(dir_.path(), key_, bytes, legacy, "version:1.0.17");
      auto sig = updater::read_signature(sig_text);
      ASSERT_TRUE(sig) << sig.error();
      // The form comes from the signature text alone; the signed file has not been looked at yet.
      EXPECT_EQ(sig->form, legacy ? updater::SignatureForm::Legacy : updater::SignatureForm::Prehashed);
      EXPECT_EQ(sig->trusted_comment, "version:1.0.17");
      auto ok = verify(bytes, sig_text);
      EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
    }
  }
}

TEST_F(Minisign, RefusalsOfAnythingElse) {
  const std::string bytes = random_bytes(100'000, 5);
  std::string tampered = bytes;
  // Flips one bit and keeps the length, so only a check of the content can notice it.
  tampered[5000] ^= 1;
  const auto ours = sign_bytes(dir_.path(), key_, bytes);
  const auto ours_legacy = sign_bytes(dir_.path(), key_, bytes, true);
  const auto theirs = sign_bytes(dir_.path(), other_, bytes);
  auto key = *updater::read_public_key(key_.configured);
  auto other = *updater::read_public_key(other_.configured);
  // Another key's signature carrying our key id.
  const auto forged_id = edit_signature_bytes(theirs, [&](std::string& raw) {
    // Bytes 2 to 9 of the raw line are the key id, after the two algorithm bytes. With our id in
    // place the key comparison passes, and the refusal has to come from the signature itself.
    raw.replace(2, 8, reinterpret_cast<const char*>(key.key_id.data()), 8);
  });

  struct Case {
    const char* what;
    std::string file;
    std::string signature;
    std::string error;
  };
  // The edits use fixed positions: raw[1] is the second algorithm letter, l[2] the trusted
  // comment. Changing l[2] leaves the file's own signature intact, so that case reaches the
  // separate check of the comment. Dropping one byte leaves 73 of the 74 that the signature line
  // needs.
  const Case cases[] = {
      {"a changed byte", tampered, ours, "the update bundle does not match its signature"},
      {"a changed byte, legacy form", tampered, ours_legacy, "the update bundle does not match its signature"},
      {"another key", bytes, theirs,
       "the update is signed by another key (key id " + updater::key_id_text(other.key_id) + ", expected " +
           updater::key_id_text(key.key_id) + ")"},
      {"another key under our key id", bytes, forged_id, "the update bundle does not match its signature"},
      {"an edited trusted comment", bytes,
       edit_signature(ours, [](std::vector<std::string>& l) { l[2] = "trusted comment: version:9.9.9"; }),
       "the trusted comment does not match its signature"},
      {"an unknown algorithm", bytes, edit_signature_bytes(ours, [](std::string& raw) { raw[1] = 'X'; }),
       "invalid signature: unsupported signature algorithm `EX`"},
      {"a legacy tag on a pre-hashed signature", bytes,
       edit_signature_bytes(ours, [](std::string& raw) { raw[1] = 'd'; }), "the update bundle does not match its signature"},
      {"no trusted comment", bytes, edit_signature(ours, [](std::vector<std::string>& l) { l.erase(l.begin() + 2); }),
       "invalid signature: not a minisign signature file"},
      {"a short signature line", bytes,
       edit_signature_bytes(ours, [](std::string& raw) { raw.pop_back(); }),
       "invalid signature: the signature line is not 74 bytes of Base64"},
      {"not Base64", bytes, "###", "invalid signature: not Base64"},
  };
  for (const auto& c : cases) {
    auto r = verify(c.file, c.signature);
    ASSERT_FALSE(r) << c.what;
    // Whole messages are compared, so a case refused for a different reason than its own fails as
    // well.
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
}

TEST_F(Minisign, PublicKeyInTheConfiguredForm) {
  // Usually 152 characters; minisign writes the id in the comment without leading zeros, so a few are shorter.
  EXPECT_LE(key_.configured.size(), 152u);
  auto key = updater::read_public_key(key_.configured);
  ASSERT_TRUE(key) << key.error();
  // Named as minisign names it in the file's comment; ids with a small last byte show that no zeros are added.
  EXPECT_EQ(testing_support::read_text(key_.pub).substr(0, testing_support::read_text(key_.pub).find('\n')),
            "untrusted comment: minisign public key " + updater::key_id_text(key->key_id));
  // The id is printed from the last byte to the first, so 0x57 at the end becomes the leading
  // "57". With 0x07 there, the text starts with "7" and has 15 digits.
  EXPECT_EQ(updater::key_id_text({0x9e, 0x78, 0x88, 0x31, 0xee, 0x08, 0x7d, 0x57}), "577D08EE3188789E");
  EXPECT_EQ(updater::key_id_text({0x9e, 0x78, 0x88, 0x31, 0xee, 0x08, 0x7d, 0x07}), "77D08EE3188789E");

  const auto file = testing_support::read_text(key_.pub);
  // The key line without the comment line above it, used below as a file that lacks its first
  // line.
  const auto key_line = file.substr(file.find('\n') + 1);
  // Each entry gets past the checks before the one it names. "EX" plus 40 bytes makes the required
  // 42, for instance, so the length is accepted and the algorithm is what gets refused.
  const std::pair<std::string, std::string> bad[] = {
      {"", "not a minisign public-key file"},
      {"untrusted comment", "not Base64"},
      {platform::base64_encode(key_line), "not a minisign public-key file"},
      {platform::base64_encode("untrusted comment: k\nRWQ=\n"), "the key line is not 42 bytes of Base64"},
      {platform::base64_encode("untrusted comment: k\n" + platform::base64_encode("EX" + std::string(40, 'k')) + "\n"),
       "unsupported key algorithm"},
  };
  for (const auto& [text, why] : bad) {
    auto r = updater::read_public_key(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "invalid update public key: " + why) << text;
  }
}

// Looks at the values built into the program, not at test data. The path ending is the same one
// ReleaseHost serves its manifest under.
TEST(UpdateConfiguration, TheBuildsValuesHaveTheirForm) {
  const auto e = app::built_in_endpoints();
  EXPECT_TRUE(e.update_endpoint.starts_with("https://")) << e.update_endpoint;
  EXPECT_TRUE(e.update_endpoint.ends_with("/app/minecraft/latest.json")) << e.update_endpoint;
  // No key configured leaves the updater refusing; a configured one must be a minisign public-key file.
  if (!e.update_pubkey.empty()) {
    auto key = updater::read_public_key(e.update_pubkey);
    EXPECT_TRUE(key) << key.error();
  }
}
