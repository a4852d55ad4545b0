/*
 * Finds the running program's file through dyld on macOS and /proc elsewhere, and replaces the
 * process image with another program through execv.
 */
#include "platform/executable.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "platform/fs.hpp"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

namespace platform {

std::optional<std::filesystem::path> running_executable() {
  std::error_code ec;
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // With no buffer the call only stores the needed length in `size`, which the buffer below is
  // then made to fit.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buf(size + 1, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
  auto path = std::filesystem::canonical(buf.data(), ec);
#else
  auto path = std::filesystem::canonical("/proc/self/exe", ec);
#endif
  if (ec) return std::nullopt;
  return path;
}

void restart_as(const std::filesystem::path& program, char* const argv[]) {
  // A successful execv drops unwritten stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  ::execv(program.c_str(), argv);
  // Saved at once: the formatting below may change errno.
  const int err = errno;
  const std::string line = fmt::format("varnholt-launcher: the update is installed, but the restart failed: cannot "
                                       "run {}: {}\n",
                                       path_text(program), errno_text(err));
  std::fputs(line.c_str(), stderr);
  std::fflush(nullptr);
  ::_exit(1);
}

}  // namespace platform
