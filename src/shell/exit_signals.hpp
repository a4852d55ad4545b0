// A desktop log-out (SIGTERM), Ctrl+C in a terminal (SIGINT) and a closed terminal (SIGHUP) end the launcher the
// way closing its window does: the main loop ends, the exit run event clears what the launcher shows outside
// itself, and the status is 0.
#pragma once

namespace shell {

// Call before anything else: a signal that comes during start-up waits for the main loop, then quits it.
void quit_on_exit_signals();

}  // namespace shell
