// The launcher's own executable, as the system names it.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The running program's file with every link resolved; nothing when the system cannot tell. Ask before the
// file is replaced: afterwards Linux names the old, deleted one.
std::optional<std::filesystem::path> running_executable();

// Runs `program` with `argv` in place of this process: the restart after an update. It comes back only when that
// fails, and then ends the process: one line with the program and the cause on standard error, status 1, and no
// destructors (pool threads may still be working under them).
[[noreturn]] void restart_as(const std::filesystem::path& program, char* const argv[]);

}  // namespace platform
