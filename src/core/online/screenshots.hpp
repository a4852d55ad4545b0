// The game's own screenshots in the game folder's "screenshots": the newest listed, one read as a data URL.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"

namespace online {

struct LocalScreenshotItem {
  std::string filename;  // as the folder holds it, case kept
  std::uint64_t size_bytes = 0;
  std::int64_t modified_at_ms = 0;  // 0 when unknown or before 1970

  bool operator==(const LocalScreenshotItem&) const = default;
};

// {"filename","sizeBytes","modifiedAtMs"}, in this order.
json::Doc screenshot_item_doc(const LocalScreenshotItem& item);
json::Doc screenshot_list_doc(const std::vector<LocalScreenshotItem>& items);

inline constexpr std::size_t kMaxListedScreenshots = 24;
// Larger than any screenshot the game writes; a file above it is refused rather than held in memory.
inline constexpr std::uint64_t kMaxScreenshotBytes = 32u << 20;

// The newest pictures of `folder` (regular files, links followed, UTF-8 names ending in .png, .jpg or .jpeg in
// any case), newest first, at most 24; a link is listed with its target's size and time. A folder that does not
// exist lists nothing; one that cannot be listed is "Не удалось прочитать папку скриншотов: {}".
std::expected<std::vector<LocalScreenshotItem>, std::string> list_screenshots(const std::filesystem::path& folder);

inline constexpr const char* kBadScreenshotName = "Некорректное имя файла";

// A name with "/", "\", ".." or NUL could name another file than one in the folder.
bool is_acceptable_screenshot_name(std::string_view name);

// The file as the JSON text of its data URL "data:{mime};base64,{bytes}" (image/png for a ".png" name in any
// case, else image/jpeg). Only a regular file (or a link to one) of at most kMaxScreenshotBytes is read;
// anything else is "Не удалось прочитать скриншот: {}".
std::expected<std::string, std::string> read_screenshot_json(const std::filesystem::path& file, std::string_view name);

}  // namespace online
