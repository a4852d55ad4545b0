// Screenshots at the account service: the upload (a direct link, and on request a place in the public gallery),
// the deletion of a gallery item, and the public gallery itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "auth/api.hpp"
#include "json/strict.hpp"

namespace online {

inline constexpr const char* kBadScreenshotId = "Некорректный идентификатор скриншота";

// "", "." and ".." would make the address of the item that of another resource, so they are never sent.
bool is_sendable_screenshot_id(std::string_view id);

// The upload's body {"caption", "imageBase64", "publishToGallery"}, texts unchanged.
std::expected<std::string, std::string> screenshot_upload_body(std::string image_base64, std::string caption,
                                                               bool publish_to_gallery);
// POST /api/launcher/screenshots with that body.
auth::ApiOutcome<json::Value> upload_mc_screenshot(std::string_view base, std::string_view token, std::string_view body);
// DELETE /api/launcher/screenshots/{id}, the id percent-encoded as one segment; an empty 2xx is a success (null).
auth::ApiOutcome<json::Value> delete_mc_screenshot(std::string_view base, std::string_view token, std::string_view id);

// GET /api/gallery without a token: the JSON body whatever the status.
std::expected<json::Value, std::string> fetch_gallery(std::string_view base);

}  // namespace online
