/*
 * Commands for screenshots on disk and in the online gallery. The local ones resolve the folder
 * first and do their file work through run_blocking; upload and deletion check or encode their
 * input and then relay an authenticated request. The gallery is fetched without a token, needing
 * only the service address from the settings.
 */
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "online/gallery.hpp"
#include "online/relay.hpp"
#include "online/screenshots.hpp"

namespace commands {

namespace {

// The game folder's "screenshots", copied under the lock.
std::expected<std::filesystem::path, std::string> screenshots_folder(Context& ctx) {
  auto dir = app::game_folder_of(ctx);
  if (!dir) return std::unexpected(dir.error());
  return *dir / "screenshots";
}

}  // namespace

Result list_local_screenshots(Context& ctx) {
  auto folder = screenshots_folder(ctx);
  if (!folder) return fail(folder.error());
  auto listed = run_blocking([&] { return online::list_screenshots(*folder); });
  // Two layers of result: the outer one tells whether the blocking task ran, the inner one whether
  // the listing worked. Both must be checked before the double dereference.
  if (!listed) return fail(listed.error());
  if (!*listed) return fail(listed->error());
  return ok_json(online::screenshot_list_doc(**listed));
}

Result read_local_screenshot(Context& ctx, const std::string& filename) {
  // The name is checked before it is joined to the folder, because joining an absolute path would
  // replace the folder altogether.
  if (!online::is_acceptable_screenshot_name(filename)) return fail(online::kBadScreenshotName);
  auto folder = screenshots_folder(ctx);
  if (!folder) return fail(folder.error());
  auto read = run_blocking([&] { return online::read_screenshot_json(*folder / filename, filename); });
  if (!read) return fail(read.error());
  // The task's value is already a complete Result, so a failed read passes through here unchanged.
  return std::move(*read);
}

Result open_screenshots_dir(Context& ctx) {
  auto dir = screenshots_folder(ctx);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);  // an error shows as the opener's failure
  if (auto r = ctx.shell.open(dir->string()); !r) return fail(fmt::format("Не удалось открыть папку скриншотов: {}", r.error()));
  return ok_null();
}

Result upload_screenshot(Context& ctx, std::string image_base64, std::string caption, bool publish_to_gallery) {
  // Encoded once, outside the lambda, which only borrows it: a repeated call with another token
  // would send the same bytes without encoding the image again.
  auto body = online::screenshot_upload_body(std::move(image_base64), std::move(caption), publish_to_gallery);
  if (!body) return fail(body.error());
  return online::relay_json(ctx, [&](const std::string& base, const std::string& token) {
    return online::upload_mc_screenshot(base, token, *body);
  });
}

Result delete_gallery_screenshot(Context& ctx, const std::string& id) {
  // Refused before the state is touched, so not even a token refresh goes out for it.
  if (!online::is_sendable_screenshot_id(id)) return fail(online::kBadScreenshotId);
  return online::relay_json(ctx, [&](const std::string& base, const std::string& token) {
    return online::delete_mc_screenshot(base, token, id);
  });
}

Result get_gallery(Context& ctx) {
  // Works on a copy of the settings, so the address stays fixed during the request.
  auto settings = app::settings_copy(ctx);
  if (!settings) return fail(settings.error());
  auto gallery = run_blocking([&] { return online::fetch_gallery(settings->mc_auth_url); });
  if (!gallery) return fail(gallery.error());
  if (!*gallery) return fail(gallery->error());
  return ok_json(**gallery);
}

}  // namespace commands
