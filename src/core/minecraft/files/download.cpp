#include "minecraft/files/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <thread>
#include <vector>

#include "minecraft/files/digest_follower.hpp"
#include "net/url.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace {

constexpr std::size_t k_buffer = 256 * 1024;
constexpr std::size_t k_direct = 64 * 1024;

// An open ".part" file, written through a buffer.
class PartWriter {
 public:
  // Closes without flushing: bytes still in the buffer are lost unless finish() ran first.
  ~PartWriter() { close(); }

  // `expected`: the bytes the answer announced, when it did; a smaller file takes a smaller buffer.
  std::expected<void, std::string> open(const std::filesystem::path& path, bool append,
                                        std::optional<std::uint64_t> expected) {
    close();
    gather_ = static_cast<std::size_t>(std::min<std::uint64_t>(expected.value_or(k_buffer), k_buffer));
    // Read and write: the digest follower reads the bytes back through the same descriptor.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd_ < 0) return std::unexpected(platform::errno_text(errno));
    flushed_ = 0;
    return {};
  }

  // Small pieces are gathered into one write; a large one goes straight to the file, without a copy.
  bool write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > k_buffer && !flush()) return false;
    if (bytes.size() >= k_direct) return flush() && write_all(bytes);
    if (buffer_.capacity() < gather_) buffer_.reserve(gather_);  // only for an answer that comes in small pieces
    buffer_.append(bytes);
    return true;
  }

  int fd() const { return fd_; }
  // How many bytes have gone into the file since it was opened.
  std::uint64_t flushed() const { return flushed_; }

  bool flush() {
    if (buffer_.empty()) return true;
    bool ok = write_all(buffer_);
    // Cleared after a failure too, so a later finish() does not write the same bytes a second
    // time.
    buffer_.clear();
    return ok;
  }

  // Flushes and closes. No fsync: it tripled the time of many small files, and the rename already makes the
  // switch atomic for readers.
  bool finish() {
    // The file is closed even when the flush failed. On a writer that was never opened both steps
    // succeed, so attempt can call this after any answer.
    bool ok = flush();
    return close() && ok;
  }

  const std::string& error() const { return error_; }

 private:
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = platform::errno_text(errno);
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      flushed_ += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  bool close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    // Forgotten whatever close(2) returned, so the destructor cannot close a number that may by
    // then belong to another file.
    fd_ = -1;
    // An earlier write error is kept, as it is nearer the cause.
    if (rc != 0 && error_.empty()) {
      error_ = platform::errno_text(errno);
      return false;
    }
    return rc == 0;
  }

  int fd_ = -1;
  std::uint64_t flushed_ = 0;
  std::size_t gather_ = k_buffer;
  std::string buffer_;
  std::string error_;
};

// Digests of the bytes in the ".part" file so far; `bytes` tells how many they cover.
struct RunningCheck {
  explicit RunningCheck(const DownloadCheck& c) : wanted(c) {}
  // A reference: the caller's check must outlive this object.
  const DownloadCheck& wanted;
  platform::Sha1 sha1;
  platform::Sha256 sha256;
  std::uint64_t bytes = 0;

  bool any_digest() const { return wanted.sha1 || wanted.sha256; }

  void reset() {
    if (bytes > 0 && wanted.sha1) sha1.hex();
    if (bytes > 0 && wanted.sha256) sha256.hex();
    bytes = 0;
  }
  void update(std::string_view chunk) {
    digest(chunk);
    bytes += chunk.size();
  }
  void digest(std::string_view chunk) {
    if (wanted.sha1) sha1.update(chunk);
    if (wanted.sha256) sha256.update(chunk);
  }
  // Brings the digests up to what a kept ".part" file already holds.
  bool catch_up(const std::filesystem::path& part) {
    reset();
    if (!any_digest()) {
      std::error_code ec;
      auto size = std::filesystem::file_size(part, ec);
      if (ec) return false;
      bytes = size;
      return true;
    }
    int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> buf(1 << 20);
    while (true) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return false;
      }
      if (n == 0) break;
      update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return true;
  }

  // The failure text of the first check the finished bytes fail.
  std::optional<std::string> verdict(std::string_view address) {
    // Size is tested first, then SHA-1, then SHA-256; values not asked for are skipped. Digests
    // are compared as text, so the wanted ones need the letter case hex() produces.
    if (wanted.size && bytes != *wanted.size)
      return fmt::format("Неверный размер {} ({} байт вместо {})", address, bytes, *wanted.size);
    if (wanted.sha1) {
      auto got = sha1.hex();
      if (got != *wanted.sha1)
        return fmt::format("Неверная контрольная сумма {} (SHA-1 {} вместо {})", address, got, *wanted.sha1);
    }
    if (wanted.sha256) {
      auto got = sha256.hex();
      if (got != *wanted.sha256)
        return fmt::format("Неверная контрольная сумма {} (SHA-256 {} вместо {})", address, got, *wanted.sha256);
    }
    return std::nullopt;
  }
};

// Below this a file is hashed as it arrives: handing it to the follower would cost more than its digest.
constexpr std::uint64_t k_followed = 512 * 1024;
// The follower is told of what was written once per this many bytes, and at the end, not at every piece: each
// time wakes it, often on another core (2-4 % of a first installation, measured round by round).
constexpr std::uint64_t k_follow_step = 256 * 1024;

// A missing part counts as 0 bytes, which makes attempt ask for the whole file.
std::uint64_t file_size_or_zero(const std::filesystem::path& p) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  return ec ? 0 : size;
}

void remove_quietly(const std::filesystem::path& p) { ::unlink(p.c_str()); }

// The first byte a "Content-Range: bytes A-B/T" answer holds.
std::optional<std::uint64_t> content_range_start(const net::Response& head) {
  auto value = head.header("content-range");
  if (!value) return std::nullopt;
  std::string_view v = *value;
  if (v.size() < 6 || !net::iequals_ascii(v.substr(0, 6), "bytes ")) return std::nullopt;
  v.remove_prefix(6);
  std::uint64_t start = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), start);
  if (ec != std::errc() || end == v.data() + v.size() || *end != '-') return std::nullopt;
  return start;
}

// The whole file's length T of a "Content-Range: bytes A-B/T" answer, when it names one.
std::optional<std::uint64_t> content_range_total(const net::Response& head) {
  auto value = head.header("content-range");
  if (!value) return std::nullopt;
  auto slash = value->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string_view t = std::string_view(*value).substr(slash + 1);
  std::uint64_t total = 0;
  // The length must be digits to the very end, so the "*" of an unknown length gives none.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), total);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return total;
}

// Time-outs, rate limits and server errors may pass; other refusals, such as 404, end the
// download.
bool retryable_status(int status) { return status == 408 || status == 429 || status >= 500; }

bool stopped(const DownloadOptions& options) {
  // Relaxed order is enough, as the flag announces no other data.
  return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
}

// The wait between attempts: the caller's, or a sleep that ends early when the caller stops the download.
void pause_for(std::chrono::seconds wait, const DownloadOptions& options) {
  if (options.pause) {
    options.pause(wait);
    return;
  }
  if (options.stop == nullptr) {
    std::this_thread::sleep_for(wait);
    return;
  }
  // Sleeps in slices of at most 20 ms to notice a stop soon, on the steady clock so that setting
  // the system time does not change the wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!stopped(options) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20),
                                                                            until - std::chrono::steady_clock::now()));
}

// `retry` waits before the next attempt, while `retry_at_once` uses up an attempt without waiting.
// `start_over` repeats within the same attempt. `final_keep_part` is for local open and rename
// errors, and leaves the ".part" on disk.
enum class Outcome { done, retry, retry_at_once, final_failure, final_keep_part, start_over };

struct AttemptResult {
  Outcome outcome;
  std::string text;
  std::optional<std::chrono::seconds> wait = {};  // what a 429 or 503 asked for with Retry-After
};

AttemptResult attempt(net::HttpClient& client, std::string_view address, const std::filesystem::path& part,
                      const std::filesystem::path& destination, RunningCheck& running, bool& resumed,
                      bool last_attempt, const DownloadOptions& options) {
  const std::uint64_t n = file_size_or_zero(part);
  net::Request request;
  request.url = std::string(address);
  request.decode_content = false;  // byte ranges and declared lengths count the bytes as stored
  if (n > 0) request.range_from = n;
  if (options.stop != nullptr) request.cancelled = [stop = options.stop] { return stop->load(std::memory_order_relaxed); };

  std::optional<net::Response> head;
  bool bad_range = false;
  std::optional<std::string> open_error;
  bool oversize = false;
  bool over_limit = false;
  bool write_failed = false;
  std::uint64_t copied = 0;
  PartWriter writer;
  DigestFollower* follower = nullptr;  // set while a large file's digests are taken on the follower's thread
  std::uint64_t told = 0;              // the bytes written since the opening that the follower has been told of
  std::uint64_t base = 0;              // the bytes the file held when it was opened
  bool follow_failed = false;
  // Waits until the follower has every byte in the file; a file it could not read back counts as unread.
  const auto stop_following = [&] {
    if (follower == nullptr) return;
    if (writer.flush()) follower->wrote(base + writer.flushed());
    if (!follower->finish()) follow_failed = true;
    follower = nullptr;
  };
  // However the attempt ends, the follower lets go of the file before its descriptor closes.
  struct StopFollowing {
    decltype(stop_following)& stop;
    ~StopFollowing() { stop(); }
  } stop_at_end{stop_following};

  auto check = [&](const net::Response& h) {
    stop_following();
    head = h;
    if (h.status < 200 || h.status > 299) return false;
    if (h.status == 206 && content_range_start(h) != n) {
      bad_range = true;
      return false;
    }
    const bool append = h.status == 206 && n > 0;
    const auto& limit = running.wanted.max_size;
    if (limit && h.content_length && (append ? n : 0) + *h.content_length > *limit) {
      over_limit = true;
      return false;
    }
    if (auto opened = writer.open(part, append, h.content_length); !opened) {
      open_error = opened.error();
      return false;
    }
    if (append) {
      if (running.bytes != n && !running.catch_up(part)) {
        write_failed = true;
        return false;
      }
      resumed = true;
    } else {
      running.reset();
      resumed = false;
    }
    if (running.any_digest() && h.content_length && *h.content_length >= k_followed) {
      follower = &DigestFollower::of_this_thread();
      base = running.bytes;
      told = 0;
      follower->start(writer.fd(), base, [&running](std::string_view piece) { running.digest(piece); });
    }
    return true;
  };
  auto sink = [&](std::string_view chunk) {
    if (running.wanted.size && running.bytes + chunk.size() > *running.wanted.size) {
      oversize = true;  // no point fetching the rest of a file that is already too big
      return false;
    }
    if (running.wanted.max_size && running.bytes + chunk.size() > *running.wanted.max_size) {
      over_limit = true;
      return false;
    }
    if (!writer.write(chunk)) {
      write_failed = true;
      return false;
    }
    if (follower == nullptr) {
      running.update(chunk);
    } else {
      running.bytes += chunk.size();
      if (writer.flushed() >= told + k_follow_step) {
        told = writer.flushed();
        follower->wrote(base + told);
      }
    }
    copied += chunk.size();
    if (options.on_piece) options.on_piece(chunk.size(), head->content_length);
    return true;
  };

  auto result = client.send_to(request, sink, check);
  stop_following();
  const bool closed = writer.finish();
  if (follow_failed) {
    // The digests miss some of the bytes: what is in the file can no longer be checked, so it starts over.
    remove_quietly(part);
    running.reset();
    return {Outcome::retry, fmt::format("Ошибка чтения {}: cannot read the temporary file", address)};
  }

  if (open_error) return {Outcome::final_keep_part, fmt::format("Ошибка записи {}: {}", platform::path_text(part), *open_error)};
  if (!head) {
    return {Outcome::retry, fmt::format("Ошибка загрузки {}: {}", address, result ? "no answer" : result.error())};
  }
  if (over_limit) {
    remove_quietly(part);
    running.reset();
    return {Outcome::final_failure,
            fmt::format("Файл {} больше допустимых {} байт", address, *running.wanted.max_size)};
  }
  if (bad_range) {
    remove_quietly(part);
    running.reset();
    if (n > 0) return {Outcome::start_over, {}};
    return {Outcome::retry, fmt::format("Неверный ответ 206 при загрузке {} (Content-Range: {})", address,
                                        head->header("content-range").value_or(""))};
  }
  const int status = head->status;
  if (status == 416 && n > 0) {
    remove_quietly(part);
    running.reset();
    if (last_attempt) return {Outcome::final_failure, fmt::format("HTTP 416 при загрузке {}", address)};
    return {Outcome::retry_at_once, fmt::format("HTTP 416 при загрузке {}", address)};
  }
  if (status < 200 || status > 299) {
    AttemptResult r{retryable_status(status) ? Outcome::retry : Outcome::final_failure,
                    options.status_text ? options.status_text(status)
                                        : fmt::format("HTTP {} при загрузке {}", status, address)};
    if (status == 429 || status == 503) {
      if (auto value = head->header("retry-after")) r.wait = retry_after_wait(*value, std::chrono::system_clock::now());
    }
    return r;
  }
  const auto mismatch = [&](std::string text) {
    remove_quietly(part);
    running.reset();
    return AttemptResult{resumed ? Outcome::retry : Outcome::final_failure, std::move(text)};
  };
  if (oversize) {
    return mismatch(fmt::format("Неверный размер {} (больше {} байт)", address, *running.wanted.size));
  }
  if (write_failed || !closed) {
    return {Outcome::retry, fmt::format("Ошибка чтения {}: {}", address,
                                        writer.error().empty() ? "cannot read the temporary file" : writer.error())};
  }
  // A body cut short usually surfaces here, as the transport's error; both are retried and keep the ".part".
  if (!result) return {Outcome::retry, fmt::format("Ошибка чтения {}: {}", address, result.error())};
  const auto declared = head->content_length;
  if (declared && copied < *declared) {
    return {Outcome::retry, fmt::format("Неполная загрузка {} ({}/{} байт)", address, copied, *declared)};
  }
  // A 206 may hold less than the rest of the file (a server that caps ranges): keep the part and resume.
  if (status == 206) {
    const std::uint64_t have = file_size_or_zero(part);
    if (auto total = content_range_total(*head); total && have < *total) {
      return {Outcome::retry, fmt::format("Неполная загрузка {} ({}/{} байт)", address, have, *total)};
    }
  }
  if (auto wrong = running.verdict(address)) return mismatch(std::move(*wrong));

  // rename(2) replaces an existing file in one step, so there is never a moment without one.
  if (::rename(part.c_str(), destination.c_str()) != 0) {
    return {Outcome::final_keep_part,
            fmt::format("Ошибка сохранения {}: {}", platform::path_text(destination), platform::errno_text(errno))};
  }
  return {Outcome::done, {}};
}

}  // namespace

// "a.jar" gives "a.jar.part" in the same folder, which keeps the rename within one file system.
// The name depends on the destination alone, so two downloads to one destination must not run at
// once.
std::filesystem::path part_path(const std::filesystem::path& destination) {
  auto name = destination.filename();
  std::filesystem::path part = destination.parent_path();
  return part / (name.empty() ? std::string("download.part") : name.string() + ".part");
}

std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t s = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), s);
    if (ec == std::errc::result_out_of_range) return kRetryAfterLimit;  // bounded below anyway
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // Capped at 2^30 so the unsigned number fits the signed seconds type; download_to applies the
    // tighter kRetryAfterLimit.
    return std::chrono::seconds(std::min<std::uint64_t>(s, 1u << 30));
  }
  // An HTTP date, in the preferred form or one of the two obsolete ones.
  const std::string text(value);
  for (const char* form : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), form, &tm);
    // Text left over after the pattern means another form, so the next one is tried.
    if (end == nullptr || *end != '\0') continue;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    const auto at = std::chrono::system_clock::from_time_t(::timegm(&tm));
    if (at <= now) return std::chrono::seconds(0);
    // Rounded up, so 1.2 seconds become 2 and the wait does not end before the given moment.
    return std::chrono::ceil<std::chrono::seconds>(at - now);
  }
  return std::nullopt;
}

std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination, const DownloadCheck& check) {
  return download_to(client, address, destination, check, DownloadOptions{});
}

std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination, const DownloadCheck& check,
                                             const DownloadPause& pause) {
  // An empty pause here has always meant no waiting at all.
  return download_to(client, address, destination, check,
                     DownloadOptions{.pause = pause ? pause : DownloadPause([](std::chrono::seconds) {})});
}

std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination, const DownloadCheck& check,
                                             const DownloadOptions& options) {
  // Zero or a negative number still means one attempt.
  const int attempts = std::max(options.attempts, 1);
  if (auto parent = destination.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return std::unexpected(fmt::format("Create dir failed: {}", platform::errno_text(ec.value())));
  }
  // Only http and https are fetched; anything else fails at once instead of after four attempts.
  if (!net::is_http_or_https(address)) {
    return std::unexpected(
        fmt::format("Ошибка загрузки {}: Unsupported address (only http and https are fetched)", address));
  }

  const auto part = part_path(destination);
  remove_quietly(part);  // a leftover from an earlier call is never resumed
  // Declared outside the loop because a resumed attempt continues these digests.
  RunningCheck running(check);
  bool resumed = false;
  std::string last_error;

  const auto stopped_here = [&]() -> std::expected<void, std::string> {
    remove_quietly(part);
    return std::unexpected(fmt::format("Загрузка {} прервана", address));
  };
  for (int k = 1; k <= attempts; ++k) {
    if (stopped(options)) return stopped_here();
    AttemptResult r = attempt(client, address, part, destination, running, resumed, k == attempts, options);
    // The part was deleted, so the second run asks for no range. Should it report start_over
    // again, that becomes a plain retry, which keeps this from looping.
    if (r.outcome == Outcome::start_over && !stopped(options)) {
      // The server answered a range other than the one asked for: the attempt runs again from zero.
      r = attempt(client, address, part, destination, running, resumed, k == attempts, options);
      if (r.outcome == Outcome::start_over) r = {Outcome::retry, fmt::format("Неверный ответ 206 при загрузке {}", address)};
    }
    switch (r.outcome) {
      case Outcome::done:
        return {};
      case Outcome::final_keep_part:
        return std::unexpected(std::move(r.text));
      case Outcome::final_failure:
        remove_quietly(part);
        return std::unexpected(std::move(r.text));
      case Outcome::retry_at_once:
        last_error = std::move(r.text);
        continue;
      case Outcome::retry:
      // start_over gets this far only when a stop was requested, and the next check then ends the
      // download.
      case Outcome::start_over:
        last_error = std::move(r.text);
        if (stopped(options)) return stopped_here();
        // Without Retry-After the wait grows with the attempt: 1 second after the first, 2 after
        // the second. Nothing is waited for after the last.
        if (k < attempts) pause_for(r.wait ? std::min(*r.wait, kRetryAfterLimit) : std::chrono::seconds(k), options);
        continue;
    }
  }
  // Reached when the attempts are used up; the caller gets the text of the last failure.
  remove_quietly(part);
  return std::unexpected(last_error);
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("Cannot read {}: {}", platform::path_text(path), platform::errno_text(errno)));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  platform::Sha256 digest;
  // Small enough to stay in the core's cache between the copy out of the page cache and the digest.
  std::vector<char> buf(64 << 10);
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(fmt::format("Cannot read {}: {}", platform::path_text(path), platform::errno_text(err)));
    }
    if (n == 0) break;
    digest.update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return digest.hex();
}

}  // namespace minecraft
