/*
 * Each of the three command bodies ignores its context and answers not_implemented with its own
 * command name.
 */
#include "commands/bodies.hpp"

namespace commands {

Result open_latest_log(Context&) { return not_implemented("open_latest_log"); }

Result open_crash_reports_dir(Context&) { return not_implemented("open_crash_reports_dir"); }

Result get_crash_tail(Context&) { return not_implemented("get_crash_tail"); }

}  // namespace commands
