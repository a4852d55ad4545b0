// Unpacking a gzip-compressed tar archive into a folder, refusing anything that could reach outside it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace java {

// Unpacks the archive read from `fd` (not closed here) into the existing folder `target`, keeping the
// archive's own tree. Permission bits come from the archive without set-id and sticky bits; modification
// times are kept; owners and extended attributes are not. The whole unpack fails, with the reason, on an
// entry that is absolute or holds "..", a link (symbolic or hard) leading outside `target`, a device, FIFO
// or socket, or a damaged or truncated archive. The stream is read through a 32 KiB buffer.
std::expected<void, std::string> unpack_tar_gz(int fd, const std::filesystem::path& target);

}  // namespace java
