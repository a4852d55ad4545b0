/*
 * Each command here ignores its context and string arguments and returns what not_implemented
 * gives for the command's own name.
 */
#include "commands/bodies.hpp"

namespace commands {

Result get_visual_packs_state(Context&) { return not_implemented("get_visual_packs_state"); }

Result apply_graphics_preset(Context&, const std::string&) { return not_implemented("apply_graphics_preset"); }

Result apply_visual_pack(Context&, const std::string&, const std::string&) { return not_implemented("apply_visual_pack"); }

}  // namespace commands
