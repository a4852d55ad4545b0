/*
 * Builds and sends the screenshot requests and reads the public gallery. An upload takes two
 * steps: screenshot_upload_body makes the text first, then upload_mc_screenshot sends it from a
 * view, so the caller keeps that text alive during the call. Upload and deletion carry the token
 * through auth::send_for_json, while fetch_gallery uses a client of its own and sends none.
 * Nothing is kept between calls.
 */
#include "online/gallery.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "net/http.hpp"
#include "net/url.hpp"
#include "online/upload.hpp"
#include "platform/fs.hpp"

namespace online {

using namespace std::chrono_literals;

namespace {

constexpr const char* kUploadSendError = "Ошибка загрузки скриншота";

}  // namespace

// The whole id is compared, so "..a" or "a.b" passes; other characters are left to the path
// encoding in delete_mc_screenshot.
bool is_sendable_screenshot_id(std::string_view id) { return id != "" && id != "." && id != ".."; }

std::expected<std::string, std::string> screenshot_upload_body(std::string image_base64, std::string caption,
                                                               bool publish_to_gallery) {
  // Taken before the text is moved into the body below; read afterwards, the size would no longer
  // be that of the image that encode_upload has to bound.
  const std::size_t size = image_base64.size();
  json::Value body = json::Value::object();
  body["caption"] = std::move(caption);
  body["imageBase64"] = std::move(image_base64);
  body["publishToGallery"] = publish_to_gallery;
  return encode_upload(body, size, kUploadSendError);
}

auth::ApiOutcome<json::Value> upload_mc_screenshot(std::string_view base, std::string_view token, std::string_view body) {
  return auth::send_for_json(base, token,
                             {.method = "POST",
                              .path = "/api/launcher/screenshots",
                              .encoded_body = body,
                              .timeout = 30s,
                              .send_error = kUploadSendError},
                             "Не удалось загрузить скриншот");
}

auth::ApiOutcome<json::Value> delete_mc_screenshot(std::string_view base, std::string_view token, std::string_view id) {
  // Refused before a request is built, so a bad id costs no network call.
  if (!is_sendable_screenshot_id(id)) return auth::ApiOutcome<json::Value>::failure(kBadScreenshotId);
  return auth::send_for_json(base, token,
                             {.method = "DELETE",
                              .path = "/api/launcher/screenshots/" + net::encode_path_segment(id),
                              .timeout = 15s,
                              .send_error = "Ошибка удаления скриншота"},
                             "Не удалось удалить скриншот", std::nullopt, auth::EmptyAnswer::Null);
}

std::expected<json::Value, std::string> fetch_gallery(std::string_view base) {
  auto client = net::HttpClient::create({.timeout = 8s});
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  // Every published item at once (addresses, captions, names): thousands of them fit.
  auto res = client->send({.url = auth::trim_base(base) + "/api/gallery", .max_body = 4 * net::kMiB});
  if (!res) return std::unexpected(fmt::format("Галерея недоступна: {}", res.error()));
  // The status is not consulted, so an error answer with a JSON body is returned as a value; only
  // a failed transfer or unparsable text becomes an error.
  auto value = json::parse_value(platform::utf8_lossy(res->body));
  if (!value) return std::unexpected(fmt::format("Ошибка разбора галереи: {}", auth::redact_parse_error(value.error())));
  return std::move(*value);
}

}  // namespace online
