// Which process is the game of a game folder: game.pid, checked against `ps`, else a scan of all processes.
//
// A game is recognised by its main class together with its own folder: the scan requires the argument
// "--gameDir <folder>" for exactly this folder (followed by the next option or the end of the line), so the
// game of "/x/g10" is never taken for the game of "/x/g1".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/strict.hpp"

namespace minecraft {

inline constexpr std::string_view kGameMainClass = "net.minecraft.launchwrapper.Launch";
inline constexpr std::string_view kGameProcessName = "Varnholt Brightmoor";

// Writes `game.pid` of the folder (whole file, decimal, no line end); failures are ignored.
void write_game_pid(const std::filesystem::path& game_dir, std::uint32_t pid);
// Removes `game.pid`; failures (a missing file included) are ignored.
void clear_game_pid(const std::filesystem::path& game_dir);

// White space around, one optional "+", digits only, at most 4294967295.
std::optional<std::uint32_t> parse_pid(std::string_view text);

// Whether one line of `ps -eo pid=,command=` is the game of `game_dir`.
bool is_game_line_of(std::string_view line, const std::filesystem::path& game_dir);

// The running game of this folder, or none. May remove a stale pid file or write a found pid. Never fails.
std::optional<std::uint32_t> find_running_game_pid(const std::filesystem::path& game_dir);

// TERM to the game (KILL when `kill` reports failure); true when one was found and signalled.
// Error: "Не удалось завершить процесс игры: {}" when `kill` cannot be started (the pid file then stays).
std::expected<bool, std::string> stop_running_game(const std::filesystem::path& game_dir);

// {"running": bool, "pid": number or null}
json::Doc game_running_status_doc(std::optional<std::uint32_t> pid);

}  // namespace minecraft
