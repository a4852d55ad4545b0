/*
 * Forwards a launch's progress to the shell it was started with.
 */
#include "minecraft/launch/run.hpp"

#include "minecraft/launch/progress.hpp"

namespace minecraft {

void LaunchRun::progress(std::string_view phase, std::uint8_t percent) const { emit_progress(shell, phase, percent); }

}  // namespace minecraft
