#include "minecraft/launch/tools.hpp"

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "minecraft/launch/command_line.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace {

void put_be32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}
void put_le16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put_le32(std::string& out, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}
std::uint32_t crc_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The length counts the data alone, but the checksum covers type and data, so those two are joined
// first. An empty chunk such as IEND still carries the checksum of its type.
void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out += body;
  put_be32(out, crc_of(body));
}

// A 64x64 RGBA picture: the server's colours in a simple diagonal band.
std::string logo_png() {
  constexpr std::uint32_t w = 64, h = 64;
  std::string raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each row needs this byte in front of its pixels: 1 + 64 * 4 = 257 bytes a row, 16448 for the
    // picture.
    raw.push_back(0);  // filter: none
    for (std::uint32_t x = 0; x < w; ++x) {
      // In row 0 the band covers x from 0 to 9 and from 32 to 41; each row below shifts it one
      // pixel to the left.
      bool band = (x + y) % 32 < 10;
      raw += band ? std::string("\xd4\x9a\x2b\xff", 4) : std::string("\x1b\x22\x33\xff", 4);
    }
  }
  // Room for the worst case. compress2 then stores the real length in len, and the string is cut
  // to it; otherwise the chunk would carry trailing zeros.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  z.resize(len);
  std::string ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // The length is passed explicitly because the literal holds zero bytes, at which a plain
  // conversion would stop.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png_chunk(png, "IHDR", ihdr);
  png_chunk(png, "IDAT", z);
  png_chunk(png, "IEND", "");
  return png;
}

// A stored (uncompressed) ZIP with fixed times: the same bytes on every build.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The year is counted from 1980 in the top bits, with month and day starting at 1, so the value
  // is 0 + 32 + 1 = 33.
  constexpr std::uint16_t kTime = 0, kDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01 00:00
  std::string out, central;
  for (const auto& [name, data] : entries) {
    // Taken before the local header is appended, since the central directory has to point at that
    // header's first byte.
    auto offset = static_cast<std::uint32_t>(out.size());
    auto crc = crc_of(data);
    auto size = static_cast<std::uint32_t>(data.size());
    put_le32(out, 0x04034b50);
    put_le16(out, 10);
    put_le16(out, 0);
    // Method 0 means stored, which is why the same size is written twice below, as compressed and
    // as uncompressed.
    put_le16(out, 0);
    put_le16(out, kTime);
    put_le16(out, kDate);
    put_le32(out, crc);
    put_le32(out, size);
    put_le32(out, size);
    put_le16(out, static_cast<std::uint16_t>(name.size()));
    put_le16(out, 0);
    out += name;
    out += data;
    // The directory record repeats the local header's values, so a change to one must be made in
    // both. Records gather in their own string because the directory follows the last entry.
    put_le32(central, 0x02014b50);
    put_le16(central, 10);
    put_le16(central, 10);
    put_le16(central, 0);
    put_le16(central, 0);
    put_le16(central, kTime);
    put_le16(central, kDate);
    put_le32(central, crc);
    put_le32(central, size);
    put_le32(central, size);
    put_le16(central, static_cast<std::uint16_t>(name.size()));
    put_le16(central, 0);
    put_le16(central, 0);
    put_le16(central, 0);
    put_le16(central, 0);
    put_le32(central, 0);
    put_le32(central, offset);
    central += name;
  }
  // Must be read before the directory is appended, as the end record gives the place where it
  // starts.
  auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put_le32(out, 0x06054b50);
  put_le16(out, 0);
  put_le16(out, 0);
  // The entry count appears twice, for this disk and for the whole archive; a single-part archive
  // has the same number in both.
  put_le16(out, static_cast<std::uint16_t>(entries.size()));
  put_le16(out, static_cast<std::uint16_t>(entries.size()));
  put_le32(out, static_cast<std::uint32_t>(central.size()));
  put_le32(out, central_offset);
  put_le16(out, 0);
  return out;
}

void write_ignoring_errors(const std::filesystem::path& path, std::string_view bytes,
                           platform::Durability durability = platform::Durability::File) {
  (void)platform::write_file_atomic(path, bytes, 0644, durability);
}

}  // namespace

const std::string& embedded_splash_jar() {
  // A function-local static is initialised once, even when several threads call at the same time,
  // so the reference handed out stays valid and unchanged.
  static const std::string jar = stored_zip({
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
      {"assets/minecraft/textures/gui/title/mojang.png", logo_png()},
  });
  return jar;
}

const std::string& embedded_dock_icon() {
  static const std::string icns = [] {
    std::string png = logo_png();
    std::string entry("ic12", 4);  // 32x32@2x, PNG data
    // icns lengths include their own 8 bytes of type and length: a PNG of 1000 bytes gives an
    // entry of 1008 and a file of 1016.
    put_be32(entry, static_cast<std::uint32_t>(png.size() + 8));
    entry += png;
    std::string out("icns", 4);
    put_be32(out, static_cast<std::uint32_t>(entry.size() + 8));
    return out + entry;
  }();
  return icns;
}

std::filesystem::path splash_jar_path(const std::filesystem::path& game_dir) {
  return game_dir / "tools" / "varnholt-splash.jar";
}

void ensure_splash_jar(const std::filesystem::path& game_dir) {
  std::error_code ec;
  std::filesystem::create_directories(game_dir / "tools", ec);
  auto path = splash_jar_path(game_dir);
  auto current = platform::read_file(path);
  // Not synced: every launch compares the whole jar and writes it again when a power cut tore it.
  if (!current || *current != embedded_splash_jar())
    write_ignoring_errors(path, embedded_splash_jar(), platform::Durability::None);
}

void ensure_dock_icon(const std::filesystem::path& game_dir, platform::TargetOs os) {
  if (os != platform::TargetOs::MacOs) return;
  std::error_code ec;
  std::filesystem::create_directories(game_dir / "tools", ec);
  auto path = dock_icon_path(game_dir);
  // Only the size is compared here. file_size sets ec afresh, so a failure to create the directory
  // does not carry over, while a missing icon shows as an error and is written.
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size != embedded_dock_icon().size()) write_ignoring_errors(path, embedded_dock_icon());
}

}  // namespace minecraft
