// The game's multiplayer server list, servers.dat, written with the launcher's one server.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace minecraft {

// The bytes of a server list with one entry {name, ip, acceptTextures = 1}, or an error for a name or an
// address that NBT cannot hold.
std::expected<std::string, std::string> default_servers_dat(std::string_view name, std::string_view address);

// Replaces the file at `path` (its folder must exist) through a temporary file and a rename.
// Error: "Failed to write servers.dat: {}".
std::expected<void, std::string> write_default_servers_dat(const std::filesystem::path& path, std::string_view name,
                                                           std::string_view address);

}  // namespace minecraft
