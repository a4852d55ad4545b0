// File helpers shared by every module: atomic replacement, the checked join, lossy text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to a temporary file in the same folder and renames it over `path`, so a reader sees the old
// content or the new, never a torn file. The file gets `mode` (before the umask). The error is the system's text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode = 0644);

// Writes `bytes` as the file `relative` ("/"-separated) below `base`, creating missing folders (0777 before the
// umask). No link below `base` is followed: each folder is opened from the one above it without following links,
// and the file goes to a temporary file in its folder that is renamed over the name, so a link planted on the way,
// or at the name itself, cannot carry the write out of `base`. `base` itself is taken as it is. Empty, "." and
// ".." segments are refused. The error is the system's text.
std::expected<void, std::string> write_below(const std::filesystem::path& base, std::string_view relative,
                                             std::string_view bytes, mode_t mode = 0666);

// Reads a whole file. The error is the system's text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Reads a whole file only when it is, or links to, a regular file of at most `max_bytes`: a FIFO or a device
// never blocks or feeds the read, a huge file never fills memory. The error is the system's text or the reason.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// Joins a relative path that came from outside (a manifest, an index, a backup) under `base`.
// Refuses empty text, absolute paths, backslashes, NUL, and any empty, "." or ".." segment.
std::expected<std::filesystem::path, std::string> checked_join(const std::filesystem::path& base,
                                                               std::string_view relative);

// The text of a path with every invalid UTF-8 sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Bytes to text, every invalid UTF-8 sequence replaced by U+FFFD (one per maximal bad subpart).
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The text of an errno value, as the system words it.
std::string errno_text(int err);

}  // namespace platform
