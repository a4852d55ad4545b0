/*
 * Each command body here ignores its arguments and returns what not_implemented gives for the
 * command's own name, so no screenshot or gallery entry is listed, read, uploaded or deleted.
 */
#include "commands/bodies.hpp"

namespace commands {

Result list_local_screenshots(Context&) { return not_implemented("list_local_screenshots"); }

Result read_local_screenshot(Context&, const std::string&) { return not_implemented("read_local_screenshot"); }

Result open_screenshots_dir(Context&) { return not_implemented("open_screenshots_dir"); }

Result upload_screenshot(Context&, const std::string&, const std::string&, bool) { return not_implemented("upload_screenshot"); }

Result delete_gallery_screenshot(Context&, const std::string&) { return not_implemented("delete_gallery_screenshot"); }

Result get_gallery(Context&) { return not_implemented("get_gallery"); }

}  // namespace commands
