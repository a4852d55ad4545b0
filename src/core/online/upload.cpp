/*
 * Refuses an oversized image text before the body is serialised.
 */
#include "online/upload.hpp"

#include <fmt/format.h>

namespace online {

std::expected<std::string, std::string> encode_upload(const json::Value& body, std::size_t image_text_size,
                                                      std::string_view send_error) {
  // Exactly 32 MiB still passes; the shift prints the bound as 32.
  if (image_text_size > kMaxUploadImageText)
    return std::unexpected(fmt::format("{}: изображение больше {} МиБ", send_error, kMaxUploadImageText >> 20));
  return json::dump_compact(body);
}

}  // namespace online
