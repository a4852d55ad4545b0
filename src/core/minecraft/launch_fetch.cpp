/*
 * Downloads one file to its place and checks files against published sizes and digests. fetch_file
 * has two bodies, chosen at compile time by whether the shared download header exists; both escape
 * the URL with encode_url first. The digest functions read through read_chunks, so hashing a large
 * file does not load it whole.
 */
#include "minecraft/launch_fetch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/digest.hpp"
#include "platform/fs.hpp"

#if __has_include("minecraft/download.hpp")
#include "minecraft/download.hpp"
// Selects the fetch_file body that hands the work to download_to.
#define LAUNCH_HAS_DOWNLOAD_TO 1
#endif

namespace minecraft {

namespace fs = std::filesystem;

namespace {

// Streams a file through `consume`; false when it cannot be read.
template <class F>
bool read_chunks(const fs::path& file, F&& consume) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1 << 16];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is repeated, not treated as an error or as the end of the
    // file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    // The view covers buf, which the next read overwrites, so consume must not keep it.
    consume(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string encode_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    // Spaces, control bytes, non-ASCII bytes and the listed delimiters are escaped: "a b" becomes
    // "a%20b". A percent sign passes unchanged, so escapes already in the URL are not doubled.
    bool plain = c > 0x20 && c < 0x7f && c != '"' && c != '<' && c != '>' && c != '`' && c != '{' && c != '}';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> file_sha256(const fs::path& file) {
  platform::Sha256 h;
  // A read error gives no digest at all, never the digest of the part that was read.
  if (!read_chunks(file, [&](std::string_view b) { h.update(b); })) return std::nullopt;
  return h.hex();
}

bool matches_published(const fs::path& file, const FileCheck& check) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) return false;
  // The size is compared first, because it can reject a file without reading it. With neither size
  // nor SHA-1 published, a file whose size can be read is enough.
  if (check.size && size != *check.size) return false;
  if (!check.sha1) return true;
  platform::Sha1 h;
  if (!read_chunks(file, [&](std::string_view b) { h.update(b); })) return false;
  return h.hex() == *check.sha1;
}

#ifdef LAUNCH_HAS_DOWNLOAD_TO
std::expected<void, std::string> fetch_file(net::HttpClient& client, const std::string& url, const fs::path& dest,
                                            const FileCheck& check) {
  return download_to(client, encode_url(url), dest, DownloadCheck{check.size, check.sha1, check.sha256});
}
#else
// Stand-in until the shared download routine is merged: one attempt, no resume.
std::expected<void, std::string> fetch_file(net::HttpClient& client, const std::string& url, const fs::path& dest,
                                            const FileCheck& check) {
  std::error_code ec;
  fs::create_directories(dest.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("Create dir failed: {}", ec.message()));
  fs::path part = dest;
  part += ".part";
  std::string body;
  net::Request req{.url = encode_url(url)};
  // Sizes and digests describe the bytes as published, so a content encoding must not be undone on
  // the way.
  req.decode_content = false;
  auto r = client.send_to(req, [&](std::string_view c) {
    body.append(c);
    return true;
  });
  if (!r) return std::unexpected(fmt::format("Ошибка загрузки {}: {}", url, r.error()));
  if (r->status < 200 || r->status > 299) return std::unexpected(fmt::format("HTTP {} при загрузке {}", r->status, url));
  // Checked while the body is still in memory: a mismatch returns before anything is written to
  // dest.
  if ((check.size && body.size() != *check.size) || (check.sha1 && platform::sha1_hex(body) != *check.sha1) ||
      (check.sha256 && platform::sha256_hex(body) != *check.sha256))
    return std::unexpected(fmt::format("Файл {} не совпадает с опубликованной контрольной суммой", url));
  if (auto w = platform::write_file_atomic(dest, body); !w) return std::unexpected(w.error());
  return {};
}
#endif

}  // namespace minecraft
