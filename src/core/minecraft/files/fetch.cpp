/*
 * Fetches a published file by percent-encoding its address and passing it, with the caller's
 * checks and options, to download_to. It also judges files already on disk: matches_published
 * compares the size first and hashes in 64 KiB pieces only when a SHA-1 is given. Errors of the
 * disk checks collapse into false or none, while a failed fetch keeps the download's text.
 */
#include "minecraft/files/fetch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/digest.hpp"
#include "platform/fs.hpp"

#include "minecraft/files/download.hpp"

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
    // A signal may interrupt the read before any byte arrives; that is retried, not counted as
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    consume(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string encode_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep the table index within 0 to 15: 0xE9 gives 14 and 9, so "%E9".
  for (unsigned char c : url) {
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
  auto digest = sha256_file(file);
  if (!digest) return std::nullopt;
  return std::move(*digest);
}

bool matches_published(const fs::path& file, const FileCheck& check) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) return false;
  // A wrong length settles the answer without reading the contents.
  if (check.size && size != *check.size) return false;
  if (!check.sha1) return true;
  platform::Sha1 h;
  if (!read_chunks(file, [&](std::string_view b) { h.update(b); })) return false;
  return h.hex() == *check.sha1;
}

std::expected<void, std::string> fetch_file(net::HttpClient& client, const std::string& url, const fs::path& dest,
                                            const FileCheck& check, const DownloadOptions& control) {
  return download_to(client, encode_url(url), dest, check, control);
}

}  // namespace minecraft
