#include "app/command_bodies.hpp"

namespace commands {

Result get_server_status(Context&) { return not_implemented("get_server_status"); }

}  // namespace commands
