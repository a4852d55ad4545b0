// Finding the chat-app client's local IPC socket: the folders it may live in, the places inside each, and the
// first place that answers. Only sockets of the current user are used: another user could plant one in /tmp.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.hpp"
#include "platform/folders.hpp"
#include "platform/target_os.hpp"

namespace discord_presence {

inline constexpr std::string_view kSocketNotFound = "Discord IPC socket not found";

// Inside each folder, in this order; the socket name follows each of them.
inline constexpr std::array<std::string_view, 9> kSubPaths = {
    "",
    "app/com.discordapp.Discord/",
    "app/com.discordapp.DiscordCanary/",
    "app/dev.vencord.Vesktop/",
    ".flatpak/com.discordapp.Discord/xdg-run/",
    ".flatpak/com.discordapp.DiscordCanary/xdg-run/",
    ".flatpak/dev.vencord.Vesktop/xdg-run/",
    "snap.discord-canary/",
    "snap.discord/",
};
inline constexpr int kSocketNumbers = 10;  // "discord-ipc-0" to "discord-ipc-9"
inline constexpr std::string_view kFallbackFolder = "/tmp";  // the last candidate folder

// Equal component by component: "/tmp/", "//tmp" and "/tmp/." are "/tmp"; a leading "." and ".." are kept, so
// "./a" is not "a"; an absolute path never equals a relative one. Links are not resolved.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP (each when set, even empty), then `fallback`; no path twice.
std::vector<std::filesystem::path> candidate_folders(const platform::EnvLookup& env,
                                                     const std::filesystem::path& fallback = kFallbackFolder);

// The places inside one folder, in search order: the socket number outer, the sub-path inner.
std::vector<std::filesystem::path> socket_places(const std::filesystem::path& folder);

// The longest socket path (in bytes, without the final NUL) a Unix socket address holds.
std::size_t max_socket_path(platform::TargetOs os);

// Connects to the first place, folder by folder, that exists, is owned by the current user, is served by a
// process of the current user, and accepts within `deadline`. Folders that are not folders are skipped.
// The error is kSocketNotFound.
std::expected<platform::Fd, std::string> connect_first(const std::vector<std::filesystem::path>& folders,
                                                       platform::TargetOs os, std::chrono::milliseconds deadline);

}  // namespace discord_presence
