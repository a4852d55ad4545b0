/*
 * Both commands ignore their context and return not_implemented with their own name.
 */
#include "commands/bodies.hpp"

namespace commands {

Result is_game_running(Context&) { return not_implemented("is_game_running"); }

Result stop_game(Context&) { return not_implemented("stop_game"); }

}  // namespace commands
