/*
 * Settles which Java executable to use, and installs one when neither the override nor an earlier
 * install gives it. An install runs in a fixed order: fetch the published checksum, download the
 * archive to a part file while hashing it, compare the two, unpack beside the final folder,
 * rename, then search the result for the executable. A failure in any step before the rename
 * returns its text, and the old `jre8` folder is touched only after the checksum has matched.
 */
#include "java/runtime.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "java/unpack.hpp"
#include "json/strict.hpp"
#include "net/http.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace java {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string_view os_key(platform::TargetOs os) { return os == platform::TargetOs::MacOs ? "mac" : "linux"; }

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Upper-case digits are refused rather than converted, because the checksum is later compared with
// the computed digest as plain text.
bool is_lower_hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The SHA-256 Adoptium publishes for the package the binary address serves.
std::expected<std::string, std::string> published_checksum(net::HttpClient& client, const JavaSource& src) {
  auto fail = [](std::string why) {
    return std::unexpected(fmt::format("Не удалось получить контрольную сумму Java 8: {}", why));
  };
  net::Request req;
  req.url = src.api_url + java_assets_path(src.os);
  req.timeout = 60s;
  req.max_body = 1 * net::kMiB;  // one release listed, a few KiB
  auto resp = client.send(req);
  if (!resp) return fail(resp.error());
  if (resp->status < 200 || resp->status > 299) return fail(fmt::format("HTTP {}", resp->status));
  auto doc = json::parse_document(resp->body);
  if (!doc) return fail(doc.error());
  if (!doc->is_array() || doc->empty()) return fail("no release listed");
  const auto& first = (*doc)[0];
  const json::Doc* sum = nullptr;
  // `first` is const, and nlohmann's const operator[] has undefined behaviour on an absent key, so
  // each level is tested with is_object and contains before it is indexed.
  if (first.is_object() && first.contains("binary") && first["binary"].is_object() &&
      first["binary"].contains("package") && first["binary"]["package"].is_object() &&
      first["binary"]["package"].contains("checksum"))
    sum = &first["binary"]["package"]["checksum"];
  if (!sum || !sum->is_string() || !is_lower_hex64(sum->get<std::string>())) return fail("no SHA-256 given");
  return sum->get<std::string>();
}

// `retry` and `fatal` matter only when `error` is set. With both false, as for a 404, the download
// loop stops without another attempt.
struct Attempt {
  std::optional<std::string> error;  // none: the body is complete
  bool retry = false;
  bool fatal = false;  // ends the whole provisioning at once
};

// One GET of the archive into `part`, hashing as the bytes arrive.
Attempt fetch_once(net::HttpClient& client, const std::string& url, const fs::path& part, std::string& digest) {
  int fd = -1;
  // Stays 0 until a response head reaches `check`, which lets the code below tell a request that
  // got no answer from one that broke off in the body.
  int status = 0;
  std::optional<std::uint64_t> declared;
  std::optional<std::string> open_error, write_error;
  std::uint64_t written = 0;
  platform::Sha256 sha;

  auto check = [&](const net::Response& head) {
    // Without this early return, the second call would open the file again with O_TRUNC, emptying
    // the finished archive and losing the first descriptor.
    if (fd >= 0) return true;  // asked again once the body is in: the file is already open
    status = head.status;
    if (status < 200 || status > 299) return false;
    declared = head.content_length;
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      open_error = platform::errno_text(errno);
      return false;
    }
    return true;
  };
  auto sink = [&](std::string_view chunk) {
    while (!chunk.empty()) {
      // write may accept fewer bytes than offered. Only the accepted part is hashed and counted
      // before the chunk is shortened, so the digest and `written` describe exactly what went into
      // the file.
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        write_error = platform::errno_text(errno);
        return false;
      }
      sha.update(chunk.substr(0, static_cast<std::size_t>(n)));
      written += static_cast<std::uint64_t>(n);
      chunk.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };

  net::Request req;
  req.url = url;
  // The archive is kept as the server sent it: the declared length, the published checksum and the
  // later gzip unpacking all refer to those compressed bytes.
  req.decode_content = false;
  auto resp = client.send_to(req, sink, check);
  // close can be the first call to report a failed write, so its error counts too, unless an
  // earlier write error is already held.
  if (fd >= 0 && ::close(fd) != 0 && !write_error) write_error = platform::errno_text(errno);

  // The causes found by the callbacks are tested before `resp`, since a callback that returned
  // false knows the reason more precisely than the transfer's own error. An open failure comes
  // first because it happens under a 2xx status.
  if (open_error) return {fmt::format("Не удалось создать временный архив Java 8: {}", *open_error), false, true};
  if (status != 0 && (status < 200 || status > 299)) {
    // Time-outs, rate limits and server errors may pass, so 503 is tried again while 404 is final.
    bool retry = status == 408 || status == 429 || status >= 500;
    return {fmt::format("Ошибка загрузки Java 8 (HTTP {})", status), retry, false};
  }
  if (write_error) return {fmt::format("Ошибка чтения архива Java 8: {}", *write_error), true, false};
  // With 1000 bytes declared and 600 written the body is short. When no length was declared this
  // stays false, and a truncated archive is left for the checksum comparison to catch.
  const bool short_body = declared && written < *declared;
  if (!resp) {
    if (status == 0) return {fmt::format("Не удалось скачать Java 8: {}", resp.error()), true, false};
    if (short_body) return {fmt::format("Неполная загрузка Java 8 ({}/{} байт)", written, *declared), true, false};
    return {fmt::format("Ошибка чтения архива Java 8: {}", resp.error()), true, false};
  }
  if (short_body) return {fmt::format("Неполная загрузка Java 8 ({}/{} байт)", written, *declared), true, false};
  digest = sha.hex();
  return {};
}

// An empty std::function throws when called, so a caller that passes no progress callback is
// skipped here.
void report(const Progress& progress, std::string_view phase, std::uint8_t percent) {
  if (progress) progress(phase, percent);
}

}  // namespace

std::string java_binary_path(platform::TargetOs os) {
  return fmt::format("/v3/binary/latest/8/ga/{}/x64/jre/hotspot/normal/eclipse", os_key(os));
}

std::string java_assets_path(platform::TargetOs os) {
  return fmt::format("/v3/assets/latest/8/hotspot?architecture=x64&image_type=jre&os={}&vendor=eclipse", os_key(os));
}

// The folders still to visit are kept on an explicit stack, and nothing is returned when it runs
// dry. A missing `folder` gives the same answer, because its stat fails, so a first run needs no
// separate existence check.
std::optional<fs::path> find_java_binary(const fs::path& folder) {
  std::vector<fs::path> stack{folder};
  std::set<std::pair<dev_t, ino_t>> seen;
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    // stat follows links, so a linked folder has the device and inode of its target; that pair,
    // not the path, is what marks a folder as visited.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    const bool in_bin = dir.filename() == "bin";
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code kind_ec;
      // Folders are tested first, so a folder named "java" inside "bin" is searched rather than
      // returned as the executable.
      if (it->is_directory(kind_ec)) {
        stack.push_back(it->path());
      } else if (in_bin && it->path().filename() == "java") {
        return it->path();
      }
    }
  }
  return std::nullopt;
}

// Failure texts, in the order they can arise:
//   kJavaOverrideHoldsNul, "Указанный путь к Java не найден: {}", "HTTP client error: {}", "Не удалось создать папку runtime: {}",
//   "Не удалось получить контрольную сумму Java 8: {}", "Не удалось скачать Java 8: {}",
//   "Ошибка загрузки Java 8 (HTTP {})", "Не удалось создать временный архив Java 8: {}",
//   "Ошибка чтения архива Java 8: {}", "Неполная загрузка Java 8 ({}/{} байт)",
//   "Контрольная сумма Java 8 не совпадает: ожидалась {}, получена {}", "Ошибка открытия tar.gz Java 8: {}",
//   "Ошибка извлечения tar.gz Java 8: {}", "Не найден исполняемый файл Java 8 после распаковки".
std::expected<fs::path, std::string> ensure_java8(const fs::path& game_dir, const std::optional<std::string>& java_override,
                                                  const JavaSource& source, const Progress& progress) {
  if (java_override) {
    // An override of nothing but white space counts as none and falls through to the portable
    // runtime. One that names a missing path is an error, never a silent switch to the portable
    // one.
    std::string_view wanted = trim(*java_override);
    if (!wanted.empty()) {
      // Cut at the NUL, the path would name another program.
      if (platform::has_nul(wanted)) return std::unexpected(std::string(kJavaOverrideHoldsNul));
      std::error_code ec;
      if (fs::exists(fs::path(std::string(wanted)), ec)) return fs::path(std::string(wanted));
      return std::unexpected(fmt::format("Указанный путь к Java не найден: {}", wanted));
    }
  }

  const fs::path runtime = game_dir / "runtime";
  const fs::path jre8 = runtime / "jre8";
  // An installed runtime ends the call here, before any network use or progress report.
  if (auto found = find_java_binary(jre8)) return *found;

  report(progress, "Скачивание портативной Java 8 (Temurin)...", 10);
  auto client = net::HttpClient::create({.connect_timeout = 15s, .timeout = 900s});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));

  std::error_code ec;
  fs::create_directories(runtime, ec);
  if (ec) return std::unexpected(fmt::format("Не удалось создать папку runtime: {}", ec.message()));

  // Asked for before the archive, so that a missing checksum ends the call without a large
  // download.
  auto expected_sum = published_checksum(*client, source);
  if (!expected_sum) return std::unexpected(expected_sum.error());

  const fs::path part = runtime / "jre8-download.part";
  const std::string url = source.api_url + java_binary_path(source.os);
  auto drop_part = [&] {
    std::error_code ignored;
    fs::remove(part, ignored);
  };
  std::string digest;
  std::string last_error;
  bool done = false;
  // Up to three attempts, each rewriting the part file from its start. The waits grow with the
  // attempt number: 1000 ms after the first failure, 2000 ms after the second, and none after the
  // third, whose error is the one returned.
  for (int attempt = 1; attempt <= 3 && !done; ++attempt) {
    Attempt a = fetch_once(*client, url, part, digest);
    if (!a.error) {
      done = true;
      break;
    }
    last_error = *a.error;
    if (a.fatal) return std::unexpected(last_error);
    if (!a.retry || attempt == 3) break;
    auto wait = std::chrono::milliseconds(1000 * attempt);
    if (source.pause) source.pause(wait);
    else std::this_thread::sleep_for(wait);
  }
  if (!done) {
    drop_part();
    return std::unexpected(last_error);
  }
  // A mismatch is not downloaded again: the part file is removed and both digests go into the
  // error text.
  if (digest != *expected_sum) {
    drop_part();
    return std::unexpected(
        fmt::format("Контрольная сумма Java 8 не совпадает: ожидалась {}, получена {}", *expected_sum, digest));
  }

  report(progress, "Распаковка Java 8...", 22);
  const fs::path unpacking = runtime / "jre8.unpacking";
  // Both folders must go first. Leftovers of an interrupted unpack would mix with the new files,
  // and a directory cannot be renamed onto one that is not empty. The error codes of these
  // removals are overwritten, but a `jre8` that still holds files makes the rename below fail.
  fs::remove_all(jre8, ec);
  fs::remove_all(unpacking, ec);
  fs::create_directories(unpacking, ec);
  if (ec) return std::unexpected(fmt::format("Не удалось создать папку runtime: {}", ec.message()));

  std::optional<std::string> failure;
  int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failure = fmt::format("Ошибка открытия tar.gz Java 8: {}", platform::errno_text(errno));
  } else {
    auto unpacked = unpack_tar_gz(fd, unpacking);
    ::close(fd);
    if (!unpacked) failure = fmt::format("Ошибка извлечения tar.gz Java 8: {}", unpacked.error());
  }
  // The archive is dropped whether or not it unpacked, so a later install starts from a new
  // download.
  drop_part();
  if (!failure) {
    fs::rename(unpacking, jre8, ec);
    if (ec) failure = fmt::format("Ошибка извлечения tar.gz Java 8: {}", ec.message());
  }
  if (failure) {
    fs::remove_all(unpacking, ec);
    return std::unexpected(*failure);
  }
  // Searched again because a complete archive may still hold no bin/java. In that case `jre8`
  // stays in place, and the next call finds nothing in it and installs anew.
  if (auto found = find_java_binary(jre8)) return *found;
  return std::unexpected(std::string("Не найден исполняемый файл Java 8 после распаковки"));
}

}  // namespace java
