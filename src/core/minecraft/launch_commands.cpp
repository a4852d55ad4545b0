/*
 * Answers the launch, repair and optional-mod commands with not_implemented, whatever arguments
 * they are given.
 */
#include "commands/bodies.hpp"

namespace commands {

Result launch_game(Context&, auth::McSessionResponse) { return not_implemented("launch_game"); }

Result repair_client(Context&) { return not_implemented("repair_client"); }

Result get_optional_mods(Context&) { return not_implemented("get_optional_mods"); }

}  // namespace commands
