// The launch's use of the one download mechanism: what a fetched file must be, and how a file on disk is judged.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "minecraft/files/download.hpp"
#include "net/http.hpp"

namespace minecraft {

// What a fetched file must be: the download's own validators.
using FileCheck = DownloadCheck;

// Fetches `url` to `dest` through a ".part" file; the file replaces `dest` only when it is complete and matches
// what is expected. The error is the download's text.
std::expected<void, std::string> fetch_file(net::HttpClient& client, const std::string& url,
                                            const std::filesystem::path& dest, const FileCheck& check,
                                            const DownloadOptions& control = {});

// Whether the file on disk has the published size and SHA-1 (each only when given). A file that cannot be read
// does not match.
bool matches_published(const std::filesystem::path& file, const FileCheck& check);

// The address with spaces, quotes, angle brackets, braces, backquotes, control and non-ASCII bytes
// percent-encoded, as a browser would send it; escapes already there stay.
std::string encode_url(std::string_view url);

// The lower-case SHA-256 of a file, none when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace minecraft
