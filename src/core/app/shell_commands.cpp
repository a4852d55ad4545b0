#include "commands/bodies.hpp"

namespace commands {

Result show_main_window(Context&) { return not_implemented("show_main_window"); }

Result open_game_dir(Context&) { return not_implemented("open_game_dir"); }

Result open_external_url(Context&, const std::string&) { return not_implemented("open_external_url"); }

Result update_tray_status(Context&, std::optional<std::uint32_t>, std::optional<std::uint32_t>, std::optional<std::uint64_t>, bool, bool) { return not_implemented("update_tray_status"); }

Result send_native_notification(Context&, std::string, std::string) { return not_implemented("send_native_notification"); }

}  // namespace commands
