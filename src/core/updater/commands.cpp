#include "app/command_bodies.hpp"

namespace commands {

Result check_update(Context&) { return not_implemented("check_update"); }

Result install_update(Context&) { return not_implemented("install_update"); }

}  // namespace commands
