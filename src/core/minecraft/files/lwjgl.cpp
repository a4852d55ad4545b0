/*
 * Rebuilds the LWJGL jar with one class replaced and points the macOS class path at the result.
 * apply_lwjgl_macos_fix decides whether there is anything to do, finds the jar and calls
 * repack_lwjgl_jar when no rebuilt one exists yet. The repack first registers its entries with
 * libzip, and the bytes are copied only at zip_close, so the source archive and the replacement
 * bytes must stay alive until then. The new archive grows under a temporary name and is renamed
 * last, so a failed repack never leaves a half-written target.
 */
#include "minecraft/files/lwjgl.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

#include "platform/fs.hpp"

#ifdef LAUNCHER_HAVE_MACOS_DISPLAY_CLASS
namespace minecraft::detail {
extern const unsigned char kMacosDisplayClass[];
extern const std::size_t kMacosDisplayClassSize;
}  // namespace minecraft::detail
#endif

namespace minecraft {

std::string_view macos_display_class() {
#ifdef LAUNCHER_HAVE_MACOS_DISPLAY_CLASS
  return {reinterpret_cast<const char*>(detail::kMacosDisplayClass), detail::kMacosDisplayClassSize};
#else
  return {};
#endif
}

namespace {

std::string zip_text(zip_t* z) { return zip_strerror(z); }

// zip_open leaves no archive to ask when it fails, just a code, so a temporary error object turns
// that code into text. The text may belong to the object and is copied before zip_error_fini.
std::string zip_open_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

// MS-DOS date and time of 1980-01-01 00:00:00.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t kDosTime = 0;

struct Reader {
  // Discarding closes the source archive without writing anything back to it.
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::expected<void, std::string> repack_lwjgl_jar(const std::filesystem::path& source,
                                                  const std::filesystem::path& target, std::string_view replacement) {
  {
    // Opened once by hand because errno gives a plain system reason, such as a missing file or no
    // permission, before libzip reports in its own codes.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("Не удалось открыть lwjgl-2.9.1.jar: {}", platform::errno_text(errno)));
    ::close(fd);
  }
  int code = 0;
  std::unique_ptr<zip_t, Reader> in(zip_open(source.c_str(), ZIP_RDONLY, &code));
  if (!in) return std::unexpected(fmt::format("Не удалось прочитать lwjgl-2.9.1.jar: {}", zip_open_text(code)));

  std::filesystem::path tmp = target;
  tmp += ".tmp";
  {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return std::unexpected(fmt::format("Не удалось создать lwjgl-2.9.1-macos.jar: {}", platform::errno_text(errno)));
    ::close(fd);
  }
  // Held as a raw pointer because a successful zip_close frees the archive itself; each failure
  // path before that goes through give_up, which discards it.
  zip_t* out = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!out) return std::unexpected(fmt::format("Не удалось создать lwjgl-2.9.1-macos.jar: {}", zip_open_text(code)));
  // The message is built before the call, so zip_text(out) has already been copied when the
  // archive is discarded.
  auto give_up = [&](std::string text) {
    zip_discard(out);
    return std::unexpected(std::move(text));
  };

  const zip_int64_t count = zip_get_num_entries(in.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(in.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return give_up(fmt::format("Ошибка чтения записи JAR: {}", zip_text(in.get())));
    const std::string name = st.name;
    const bool is_dir = !name.empty() && (name.back() == '/' || name.back() == '\\');

    zip_source_t* data = nullptr;
    if (is_dir) {
      // An empty source: a directory entry has a name and attributes but no content. A null result
      // is caught below as a failed add.
      data = zip_source_buffer(out, nullptr, 0, 0);
    } else if (name == kMacosDisplayEntry) {
      data = zip_source_buffer(out, replacement.data(), replacement.size(), 0);
      if (!data) return give_up(fmt::format("Ошибка записи патча MacOSXDisplay: {}", zip_text(out)));
    } else {
      // Streamed from the source entry, decompressed, when the archive is written.
      data = zip_source_zip(out, in.get(), index, 0, 0, -1);
      if (!data) return give_up(fmt::format("Ошибка копирования {}: {}", name, zip_text(out)));
    }
    // No overwrite flag is given, so a name that occurs twice in the source makes the add fail and
    // ends the repack.
    const zip_int64_t added = data ? zip_file_add(out, name.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
    if (added < 0) {
      // libzip takes over the data source only when the add succeeds; after a failure it still has
      // to be freed here.
      if (data) zip_source_free(data);
      if (is_dir) return give_up(fmt::format("Ошибка записи каталога в JAR: {}", zip_text(out)));
      return give_up(fmt::format("Ошибка записи {} в JAR: {}", name, zip_text(out)));
    }
    const auto at = static_cast<zip_uint64_t>(added);
    // The Unix mode goes into the upper 16 bits of the external attributes: 0100644 is 0x81A4 and
    // becomes 0x81A40000.
    const zip_uint32_t mode = is_dir ? 040755 : 0100644;
    bool ok = zip_set_file_compression(out, at, is_dir ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0 &&
              zip_file_set_external_attributes(out, at, 0, ZIP_OPSYS_UNIX, mode << 16) == 0 &&
              zip_file_set_dostime(out, at, kDosTime, kDosDate, 0) == 0;
    if (!ok) {
      if (is_dir) return give_up(fmt::format("Ошибка записи каталога в JAR: {}", zip_text(out)));
      return give_up(fmt::format("Ошибка записи {} в JAR: {}", name, zip_text(out)));
    }
  }
  // The entries are read, compressed and written here. A failed close leaves the archive open, so
  // give_up may still discard it.
  if (zip_close(out) != 0) return give_up(fmt::format("Ошибка финализации lwjgl-2.9.1-macos.jar: {}", zip_text(out)));

  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) return std::unexpected(fmt::format("Не удалось сохранить lwjgl-2.9.1-macos.jar: {}", ec.message()));
  return {};
}

std::expected<void, std::string> repack_lwjgl_with_macos_fix(const std::filesystem::path& source,
                                                             const std::filesystem::path& target) {
  return repack_lwjgl_jar(source, target, macos_display_class());
}

std::expected<void, std::string> apply_lwjgl_macos_fix(platform::TargetOs os, const std::filesystem::path& game_dir,
                                                       std::vector<std::filesystem::path>& class_path,
                                                       std::string_view fixed_class) {
  if (os != platform::TargetOs::MacOs || fixed_class.empty()) return {};
  auto entry = std::find_if(class_path.begin(), class_path.end(),
                            [](const std::filesystem::path& p) { return p.filename() == "lwjgl-2.9.1.jar"; });
  if (entry == class_path.end()) return {};

  std::error_code ec;
  const auto tools = game_dir / "tools";
  std::filesystem::create_directories(tools, ec);
  const auto target = tools / "lwjgl-2.9.1-macos.jar";
  // Presence alone is tested, so a jar built by an earlier launch is reused without looking at its
  // content.
  if (!std::filesystem::exists(target, ec)) {
    if (auto built = repack_lwjgl_jar(*entry, target, fixed_class); !built) {
      std::filesystem::remove(target, ec);
      return built;
    }
  }
  // The class path changes only once the rebuilt jar is really there; otherwise it keeps the
  // library's own.
  if (std::filesystem::exists(target, ec)) *entry = target;
  return {};
}

}  // namespace minecraft
