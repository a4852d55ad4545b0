/*
 * Builds a one-entry server list as NBT bytes in memory and then hands the finished bytes to
 * rewrite_file, so a name or address that cannot be encoded fails before the file is touched.
 */
#include "minecraft/options/servers_dat.hpp"

#include <fmt/format.h>

#include "minecraft/options/nbt.hpp"
#include "minecraft/options/option_files.hpp"

namespace minecraft {

std::expected<std::string, std::string> default_servers_dat(std::string_view name, std::string_view address) {
  nbt::Writer w;
  w.tag(nbt::Compound, "");
  w.tag(nbt::List, "servers");
  // A list states its element type and count once, here one compound. The entry has no tag header
  // of its own, so its fields follow directly.
  w.byte(nbt::Compound);
  w.i32(1);
  w.tag(nbt::String, "name");
  if (auto r = w.string(name); !r) return std::unexpected(r.error());
  w.tag(nbt::String, "ip");
  if (auto r = w.string(address); !r) return std::unexpected(r.error());
  w.tag(nbt::Byte, "acceptTextures");
  w.byte(1);
  w.byte(nbt::End);  // the entry
  w.byte(nbt::End);  // the root
  return w.bytes();
}

std::expected<void, std::string> write_default_servers_dat(const std::filesystem::path& path, std::string_view name,
                                                           std::string_view address) {
  auto bytes = default_servers_dat(name, address);
  if (!bytes) return std::unexpected(fmt::format("Failed to write servers.dat: {}", bytes.error()));
  if (auto w = rewrite_file(path, *bytes); !w)
    return std::unexpected(fmt::format("Failed to write servers.dat: {}", w.error()));
  return {};
}

}  // namespace minecraft
