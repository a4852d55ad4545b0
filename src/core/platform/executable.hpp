// The launcher's own executable, as the system names it.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The running program's file with every link resolved; nothing when the system cannot tell. Ask before the
// file is replaced: afterwards Linux names the old, deleted one.
std::optional<std::filesystem::path> running_executable();

}  // namespace platform
