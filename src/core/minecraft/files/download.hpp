// Putting one file from the network in place: through "<name>.part", resumed with a ranged request, four
// attempts with growing pauses, checked (size, size limit, SHA-1, SHA-256) while the bytes stream in, and renamed
// into place only when complete and correct. Game files, the Java archive's neighbours and update bundles use it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace minecraft {

// What the finished file must be; each member unset is not checked. Digests are lower-case hexadecimal.
// A file that fails a check is never kept: the error names the address, and the ".part" file is deleted.
// Such a failure is final, unless the bytes came from more than one answer (a resumed transfer): then the
// transfer starts over from zero as a retryable failure.
struct DownloadCheck {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha1;
  std::optional<std::string> sha256;
  // An upper bound: an answer announcing more, or a body growing past it, fails at once and finally.
  std::optional<std::uint64_t> max_size;
};

// Waits between attempts; the real one sleeps. Tests pass a recorder.
using DownloadPause = std::function<void(std::chrono::seconds)>;

// The pause after an attempt is k seconds after the k-th; a 429 or 503 that says how long to wait with
// Retry-After gets that wait instead, up to this bound.
inline constexpr std::chrono::seconds kRetryAfterLimit{30};

// How a download waits, reports and how hard it tries, and how its caller can end it early; the defaults are
// those of the game files.
struct DownloadOptions {
  DownloadPause pause;  // empty: a real sleep, cut short by `stop`
  // When set and true, the download ends as soon as it can: the transfer is cut, its ".part" file removed and the
  // destination left as it was; the answer is then an error.
  const std::atomic<bool>* stop = nullptr;
  int attempts = 4;
  // Each piece of an answer's body once it is written, with the length that answer announced (none without
  // a Content-Length).
  std::function<void(std::uint64_t piece, std::optional<std::uint64_t> announced)> on_piece;
  // The failure text of an answer outside 200-299; empty: "HTTP {status} при загрузке {address}".
  std::function<std::string(int status)> status_text;
};

// Success, or the text of the last failed attempt (the texts are shown to the player).
std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination,
                                             const DownloadCheck& check = {});
std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination, const DownloadCheck& check,
                                             const DownloadPause& pause);
std::expected<void, std::string> download_to(net::HttpClient& client, std::string_view address,
                                             const std::filesystem::path& destination, const DownloadCheck& check,
                                             const DownloadOptions& options);

// The wait a Retry-After value asks for: delay seconds or an HTTP date (then counted from `now`); none when it
// is neither. A date in the past asks for no wait.
std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

// Lower-case hexadecimal SHA-256 of the file's contents, read in pieces; an error when it cannot be read.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

// The temporary file a download of `destination` writes to.
std::filesystem::path part_path(const std::filesystem::path& destination);

}  // namespace minecraft
