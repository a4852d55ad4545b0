#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/command_bodies.hpp"

namespace commands {

Result list_local_screenshots(Context&) { return not_implemented("list_local_screenshots"); }

Result read_local_screenshot(Context&, const std::string&) { return not_implemented("read_local_screenshot"); }

Result open_screenshots_dir(Context& c) {
  std::filesystem::path dir;
  {
    auto g = c.state.lock();
    if (!g) return fail(g.error());
    dir = std::filesystem::path((*g)->settings.game_dir) / "screenshots";
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // an error shows as the opener's failure
  if (auto r = c.shell.open(dir.string()); !r) return fail(fmt::format("Не удалось открыть папку скриншотов: {}", r.error()));
  return ok_null();
}

Result upload_screenshot(Context&, const std::string&, const std::string&, bool) { return not_implemented("upload_screenshot"); }

Result delete_gallery_screenshot(Context&, const std::string&) { return not_implemented("delete_gallery_screenshot"); }

Result get_gallery(Context&) { return not_implemented("get_gallery"); }

}  // namespace commands
