#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "platform/fd.hpp"

namespace platform {

std::string errno_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempDigits = 16;

// "<name>.tmp-<16 lower-case hex digits>", with a name of at least one character: what write_file_atomic makes.
bool is_our_temporary(std::string_view name) {
  if (name.size() <= kTempMark.size() + kTempDigits) return false;
  const std::size_t digits = name.size() - kTempDigits;
  if (name.substr(digits - kTempMark.size(), kTempMark.size()) != kTempMark) return false;
  for (char c : name.substr(digits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Writes all of `bytes` to `fd`: 0, or the errno of the failure.
int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

struct Temporary {
  std::string name;
  Fd fd;
};

// Creates "<prefix>.tmp-<16 hex digits>" in the folder `at` (or by that path, with AT_FDCWD) and locks it.
std::expected<Temporary, std::string> open_locked_temporary(int at, std::string_view prefix, mode_t mode) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    std::string name = fmt::format("{}{}{:016x}", prefix, kTempMark, rng());
    Fd fd(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) return std::unexpected(errno_text(errno));
    // Held until the rename: the mark of a live writer. A file system without locks leaves it unmarked, and
    // then no cleaner can take the lock either.
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    // A cleaner may have taken the file for a dead writer's in the instant before the lock: take another name.
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_nlink == 0 && attempt < 8) continue;
    return Temporary{std::move(name), std::move(fd)};
  }
}

// The "/"-separated segments of `relative`; nothing when one is empty, ".", ".." or holds a NUL.
std::optional<std::vector<std::string>> split_segments(std::string_view relative) {
  std::vector<std::string> segments;
  for (std::size_t start = 0;;) {
    std::size_t end = std::min(relative.find('/', start), relative.size());
    std::string_view seg = relative.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." || has_nul(seg)) return std::nullopt;
    segments.emplace_back(seg);
    if (end == relative.size()) return segments;
    start = end + 1;
  }
}

// The cleaner over an open folder; `folder` stays open and owned by the caller.
void remove_stale_temporaries_at(int folder) {
  int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    ::close(own);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (is_our_temporary(e->d_name)) names.emplace_back(e->d_name);
  const int at = ::dirfd(dir);
  for (const auto& name : names) {
    int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A writer holds the lock on its temporary from creation to rename, so a free lock means the writer is gone.
    // The name must still be that file: a writer that has just renamed it away leaves nothing to remove.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      ::unlinkat(at, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) remove_stale_temporaries_at(dir.get());
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                   mode_t mode, Durability durability) {
  const auto folder = folder_of(path);
  remove_stale_temporaries(folder);

  auto tmp = open_locked_temporary(AT_FDCWD, path.native(), mode);
  if (!tmp) return std::unexpected(tmp.error());
  int err = write_fully(tmp->fd.get(), bytes);
  if (err == 0 && durability != Durability::None && ::fsync(tmp->fd.get()) != 0) err = errno;
  if (err == 0 && ::rename(tmp->name.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp->name.c_str());  // still locked, so no cleaner takes it meanwhile
    return std::unexpected(errno_text(err));
  }
  tmp->fd = Fd();  // the lock goes with it
  if (durability == Durability::FileAndFolder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::unexpected(errno_text(errno));
    // A file system that cannot sync a folder (EINVAL) keeps its entries as it can.
    if (::fsync(dir) != 0 && errno != EINVAL) {
      err = errno;
      ::close(dir);
      return std::unexpected(errno_text(err));
    }
    ::close(dir);
  }
  return {};
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::expected<void, std::string> write_below(const std::filesystem::path& base, std::string_view relative,
                                             std::string_view bytes, mode_t mode) {
  auto segments = split_segments(relative);
  if (!segments) return std::unexpected(fmt::format("unsafe path \"{}\"", utf8_lossy(relative)));
  Fd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(errno_text(errno));
  for (std::size_t i = 0; i + 1 < segments->size(); ++i) {
    const char* name = (*segments)[i].c_str();
    if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
    // O_NOFOLLOW: a link in place of a folder fails here instead of being entered.
    int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return std::unexpected(errno_text(errno));
    dir = Fd(next);
  }
  // What writers killed here before their rename left; then ours, locked until after the rename like those of
  // write_file_atomic, so a cleaner of this folder leaves it alone.
  remove_stale_temporaries_at(dir.get());
  auto tmp = open_locked_temporary(dir.get(), ".write", mode);
  if (!tmp) return std::unexpected(tmp.error());
  int err = write_fully(tmp->fd.get(), bytes);
  if (err == 0 && ::fsync(tmp->fd.get()) != 0) err = errno;
  // rename replaces a link at the name itself rather than writing through it.
  if (err == 0 && ::renameat(dir.get(), tmp->name.c_str(), dir.get(), segments->back().c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir.get(), tmp->name.c_str(), 0);
    return std::unexpected(errno_text(err));
  }
  return {};
}

namespace {

// Reads to the end and closes `fd`; more than `limit` bytes is an error.
std::expected<std::string, std::string> read_all(int fd, std::uint64_t limit, std::string out = {}) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(errno_text(err));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return std::unexpected(fmt::format("the file is larger than {} bytes", limit));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  return read_all(fd, UINT64_MAX);
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Non-blocking, so opening a FIFO does not wait for a writer; it is then refused by its type.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(errno_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::unexpected(fmt::format("the file is larger than {} bytes", max_bytes));
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  return read_all(fd, max_bytes, std::move(out));  // a file that grows past the limit meanwhile is refused too
}

std::expected<std::filesystem::path, std::string> checked_join(const std::filesystem::path& base,
                                                               std::string_view relative) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected(fmt::format("unsafe path \"{}\": {}", utf8_lossy(relative), why));
  };
  if (relative.empty()) return refuse("empty");
  if (relative.front() == '/') return refuse("absolute");
  if (relative.find('\\') != std::string_view::npos) return refuse("backslash");
  if (has_nul(relative)) return refuse("NUL byte");
  auto segments = split_segments(relative);
  if (!segments) return refuse("bad segment");
  std::filesystem::path out = base;
  for (const auto& seg : *segments) out /= seg;
  return out;
}

std::filesystem::path normal_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return folder;
  std::error_code ec;
  auto abs = std::filesystem::absolute(folder, ec);
  auto out = (ec ? folder : abs).lexically_normal();
  // "/a/b/" is "/a/b"; the root stays the root.
  if (out.filename().empty() && out.has_relative_path()) out = out.parent_path();
  return out;
}

std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; `bad` gets the length of the maximal
// invalid subpart to replace by one U+FFFD.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) return 0;
    bad = k + 1;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace platform
