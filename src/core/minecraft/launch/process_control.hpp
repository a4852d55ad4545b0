// Which process is the game of a game folder: game.pid, checked against the process table, else a scan of all
// processes. The table is read from /proc where it is mounted (starting `ps` took longer than the rest of a launch
// with nothing to fetch), else from `ps`.
//
// A game is recognised by its main class together with its own folder: the scan requires the argument
// "--gameDir <folder>" for exactly this folder (followed by the next option or the end of the line), so the
// game of "/x/g10" is never taken for the game of "/x/g1".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The processes as `ps` shows them: one process's command line (its arguments joined by spaces), and every
// process as a line "PID COMMAND"; nothing when the table cannot be read.
struct ProcessTable {
  std::function<std::optional<std::string>(std::uint32_t pid)> command_of;
  std::function<std::optional<std::vector<std::string>>()> listing;
};
ProcessTable ps_process_table();      // `ps -p PID -o command=` and `ps -eo pid=,command=`
ProcessTable proc_process_table();    // /proc/PID/cmdline
ProcessTable system_process_table();  // /proc where it can be read, else ps

// The running game of this folder, or none. May remove a stale pid file or write a found pid. Never fails.
std::optional<std::uint32_t> find_running_game_pid(const std::filesystem::path& game_dir,
                                                   const ProcessTable& table = system_process_table());

// TERM to the game (KILL when `kill` reports failure); true when one was found and signalled.
// Error: "Не удалось завершить процесс игры: {}" when `kill` cannot be started (the pid file then stays).
std::expected<bool, std::string> stop_running_game(const std::filesystem::path& game_dir,
                                                   const ProcessTable& table = system_process_table());

// {"running": bool, "pid": number or null}
json::Doc game_running_status_doc(std::optional<std::uint32_t> pid);

}  // namespace minecraft
