/*
 * Reads the archive one entry at a time and writes it to disk through two libarchive handles, one
 * for reading and one for writing. Each entry's name, and its link target if it has one, is
 * checked and turned into a place under the canonical root before the header is written, and the
 * data blocks follow. Once the writer is closed, the finished tree is walked again to resolve its
 * symbolic links on disk. The first failure ends the unpack and leaves what was already written in
 * the target folder.
 */
#include "java/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "platform/fs.hpp"

namespace java {

namespace {

// Deleters for the two handles, so the early returns in unpack_tar_gz release both without cleanup
// code of their own.
struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive keeps the message inside the handle, so it has to be copied out before the handle is
// freed.
std::string archive_text(archive* a) {
  const char* s = archive_error_string(a);
  return s ? std::string(s) : std::string("unknown archive error");
}

// The entry's path relative to the target: leading "./" and trailing "/" removed; "" for the root itself.
std::string relative_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  // "./" is already empty after the loop above; a bare "." needs this line. "./bin/" becomes
  // "bin", while a lone "/" is kept so that it does not pass for the root.
  if (name == ".") name = {};
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  return std::string(name);
}

// A symbolic link at `rel` pointing at `link` stays inside the target when its lexical resolution does.
bool link_stays_inside(const std::string& rel, std::string_view link) {
  if (link.empty() || link.front() == '/') return false;
  // The link is resolved from the folder that holds it: "a/b" -> "../c" gives "c" and passes,
  // "a/b" -> "../../c" gives "../c" and is refused.
  std::filesystem::path resolved = (std::filesystem::path(rel).parent_path() / std::string(link)).lexically_normal();
  if (resolved.empty()) return true;
  auto first = *resolved.begin();
  return first != ".." && !resolved.is_absolute();
}

// Links checked one by one can still chain out ("s" -> ".", "a" -> "s/..", "b" -> "a/etc"): resolve every link
// of the unpacked tree on disk and refuse the tree when one ends outside it.
std::expected<void, std::string> links_stay_inside(const std::filesystem::path& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator does not descend into linked folders by default, so a link back to a parent
    // cannot make this walk loop.
    if (!it->is_symlink(ec)) continue;
    // weakly_canonical accepts a path whose last parts do not exist, so a dangling link is still
    // judged by where it points.
    auto target = std::filesystem::weakly_canonical(it->path(), ec);
    auto inside = target.lexically_relative(root);
    if (ec || inside.empty() || *inside.begin() == "..") {
      auto rel = it->path().lexically_relative(root);
      return std::unexpected(fmt::format("link {} leads outside the folder", platform::path_text(rel)));
    }
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_tar_gz(int fd, const std::filesystem::path& target) {
  // The canonical prefix has no links of its own, so the write side's link checks apply to entries only.
  std::error_code ec;
  const auto root = std::filesystem::canonical(target, ec);
  if (ec) return std::unexpected(ec.message());

  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  if (!in || !out) return std::unexpected(std::string("out of memory"));
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_fd(in.get(), fd, 32 * 1024) != ARCHIVE_OK) return std::unexpected(archive_text(in.get()));

  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(in.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) return std::unexpected(archive_text(in.get()));

    const char* raw = archive_entry_pathname(e);
    if (!raw) return std::unexpected(std::string("archive entry without a name"));
    const std::string rel = relative_name(raw);
    if (rel.empty()) continue;  // the archive's "." itself
    auto place = platform::checked_join(root, rel);
    if (!place) return std::unexpected(place.error());

    // A hard link names another archive entry from the archive's root, not from its own folder, so
    // it is joined to the root like a name.
    if (const char* hard = archive_entry_hardlink(e)) {
      auto to = platform::checked_join(root, relative_name(hard));
      if (!to) return std::unexpected(fmt::format("hard link {}: {}", platform::utf8_lossy(rel), to.error()));
      archive_entry_set_hardlink(e, to->c_str());
    } else {
      switch (archive_entry_filetype(e)) {
        case AE_IFREG:
        case AE_IFDIR:
          break;
        case AE_IFLNK: {
          const char* link = archive_entry_symlink(e);
          if (!link || !link_stays_inside(rel, link))
            return std::unexpected(fmt::format("link {} leads outside the folder", platform::utf8_lossy(rel)));
          break;
        }
        default:
          return std::unexpected(fmt::format("special file {} in the archive", platform::utf8_lossy(rel)));
      }
    }

    // The writer gets absolute paths; a relative one would land in the process's working
    // directory.
    archive_entry_set_pathname(e, place->c_str());
    // For example, 04755 becomes 0755.
    archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
    if (archive_write_header(out.get(), e) < ARCHIVE_WARN) return std::unexpected(archive_text(out.get()));
    if (archive_entry_size(e) > 0 && archive_entry_filetype(e) == AE_IFREG) {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        r = archive_read_data_block(in.get(), &buf, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(archive_text(in.get()));
        if (archive_write_data_block(out.get(), buf, size, offset) < ARCHIVE_WARN)
          return std::unexpected(archive_text(out.get()));
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) return std::unexpected(archive_text(out.get()));
  }
  // Closing applies the folder permissions and times libarchive held back, so it can still fail
  // and must come before the final link check.
  if (archive_write_close(out.get()) < ARCHIVE_WARN) return std::unexpected(archive_text(out.get()));
  return links_stay_inside(root);
}

}  // namespace java
