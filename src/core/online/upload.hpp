// Upload bodies (skins, screenshots): encoded once and bounded, so a retry after a refresh sends the same bytes
// and a runaway image text is refused before anything is sent.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/strict.hpp"

namespace online {

// Far above what the page sends (a skin, or a screenshot scaled to 1920 x 1080), far below what hurts.
inline constexpr std::size_t kMaxUploadImageText = 32u << 20;

// The body as compact JSON, or "{send_error}: ..." when the image text is over the bound.
std::expected<std::string, std::string> encode_upload(const json::Value& body, std::size_t image_text_size,
                                                      std::string_view send_error);

}  // namespace online
