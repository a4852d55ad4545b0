// Putting one file from the network into the game folder: through "<name>.part", resumed with a ranged request,
// four attempts with growing pauses, checked (size, SHA-1, SHA-256) while the bytes stream in, and renamed into
// place only when complete and correct.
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
};

// Waits between attempts; the real one sleeps. Tests pass a recorder.
using DownloadPause = std::function<void(std::chrono::seconds)>;

// The pause after an attempt is k seconds after the k-th; a 429 or 503 that says how long to wait with
// Retry-After gets that wait instead, up to this bound.
inline constexpr std::chrono::seconds kRetryAfterLimit{30};

// How a download waits, and how its caller can end it early.
struct DownloadControl {
  DownloadPause pause;  // empty: a real sleep, cut short by `stop`
  // When set and true, the download ends as soon as it can: the transfer is cut, its ".part" file removed and the
  // destination left as it was; the answer is then an error.
  const std::atomic<bool>* stop = nullptr;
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
                                             const DownloadControl& control);

// The wait a Retry-After value asks for: delay seconds or an HTTP date (then counted from `now`); none when it
// is neither. A date in the past asks for no wait.
std::optional<std::chrono::seconds> retry_after_wait(std::string_view value,
                                                     std::chrono::system_clock::time_point now);

// Lower-case hexadecimal SHA-256 of the file's contents, read in pieces; an error when it cannot be read.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

// The temporary file a download of `destination` writes to.
std::filesystem::path part_path(const std::filesystem::path& destination);

}  // namespace minecraft
