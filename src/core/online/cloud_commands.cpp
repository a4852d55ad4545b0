#include "app/command_bodies.hpp"

namespace commands {

Result get_cloud_backup_meta(Context&) { return not_implemented("get_cloud_backup_meta"); }

Result backup_cloud_profile(Context&) { return not_implemented("backup_cloud_profile"); }

Result restore_cloud_profile(Context&) { return not_implemented("restore_cloud_profile"); }

}  // namespace commands
