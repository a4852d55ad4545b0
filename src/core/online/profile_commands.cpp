#include "app/command_bodies.hpp"

namespace commands {

Result set_mc_nickname(Context&, const std::string&) { return not_implemented("set_mc_nickname"); }

Result open_player_cabinet(Context&) { return not_implemented("open_player_cabinet"); }

Result upload_skin(Context&, const std::string&, const std::string&) { return not_implemented("upload_skin"); }

Result delete_skin(Context&) { return not_implemented("delete_skin"); }

Result import_skin_by_username(Context&, const std::string&) { return not_implemented("import_skin_by_username"); }

}  // namespace commands
