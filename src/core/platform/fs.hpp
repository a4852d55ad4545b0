// File helpers shared by every module: atomic replacement, the checked join, lossy text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// What survives a power cut: nothing promised (a file that means nothing after one, such as a running game's
// pid), the file's bytes, or the bytes and the folder's new entry.
enum class Durability { None, File, FileAndFolder };

// Writes `bytes` to a temporary file "<name>.tmp-<16 hex digits>" in the same folder and renames it over `path`,
// so a reader sees the old content or the new, never a torn file. The file gets `mode` (before the umask). The
// file is synced before its rename unless `durability` is None; with FileAndFolder the folder is synced after it.
// Stale temporaries of earlier writes in the folder are removed first. The error is the system's text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode = 0644, Durability durability = Durability::File);

// Removes the temporaries that writers of write_file_atomic left in `folder` when they were killed before their
// rename; one that a live writer (in any process) still holds is left alone. Errors are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder);

// Whether text holds a NUL character: such text cannot become a path, a process argument or a header whole.
bool has_nul(std::string_view text);

// Writes `bytes` as the file `relative` ("/"-separated) below `base`, creating missing folders (0777 before the
// umask). No link below `base` is followed: each folder is opened from the one above it without following links,
// and the file goes to a temporary file in its folder that is renamed over the name, so a link planted on the way,
// or at the name itself, cannot carry the write out of `base`. `base` itself is taken as it is. Empty, "." and
// ".." segments are refused. Stale temporaries of earlier writes in that folder are removed first, as by
// write_file_atomic. The error is the system's text.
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

// A folder in one spelling: absolute (against the working folder; as given when that is unknown), lexically
// normal, without a trailing separator. Empty stays empty.
std::filesystem::path normal_folder(const std::filesystem::path& folder);

// The text of a path with every invalid UTF-8 sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Bytes to text, every invalid UTF-8 sequence replaced by U+FFFD (one per maximal bad subpart).
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The text of an errno value, as the system words it.
std::string errno_text(int err);

}  // namespace platform
