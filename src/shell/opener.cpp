#include <gio/gio.h>

#include <string>

#include "app/shell_commands.hpp"
#include "desktop.hpp"
#include "platform/fs.hpp"

namespace shell {

std::expected<void, std::string> open_with_default_app(std::string_view target) {
  // GIO takes C strings: cut at a NUL, the text would name another folder or address.
  if (platform::has_nul(target)) return std::unexpected(std::string("the path holds a NUL character"));
  std::string text(target);
  std::string uri;
  if (app::is_openable_link(text)) {
    uri = text;  // the page's address, unchanged
  } else {
    // A local folder or file: GIO turns the path (relative ones against the working folder) into a file: URI,
    // so no text can be taken for an option of another program.
    GFile* file = g_file_new_for_path(text.c_str());
    gchar* u = g_file_get_uri(file);
    uri = u;
    g_free(u);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string why = error ? error->message : "no application";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace shell
