/*
 * Lists the pictures of a folder from their metadata alone, and separately reads one picture whole
 * into a JSON string. The list is gathered in directory order, sorted by time and then cut, and
 * the doc functions turn it into JSON. Reading uses the name only to pick the MIME type, so a
 * caller that builds a path from outside input has to run the name check first.
 */
#include "online/screenshots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fmt/format.h>

#include "net/url.hpp"
#include "platform/digest.hpp"
#include "platform/fs.hpp"

namespace online {

namespace {

// No code point outside ASCII lower-cases to the letters of these endings, so ASCII case folding decides alike.
bool is_picture_name(std::string_view name) {
  return net::iends_with_ascii(name, ".png") || net::iends_with_ascii(name, ".jpg") ||
         net::iends_with_ascii(name, ".jpeg");
}

// Clamps at both ends instead of overflowing: 1 s and 500,000,000 ns give 1500, and a time before
// 1970 gives 0.
std::int64_t unix_ms(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  // One second below the limit, which leaves room for the up to 999 ms added from tv_nsec.
  constexpr std::int64_t max_seconds = std::numeric_limits<std::int64_t>::max() / 1000 - 1;
  if (t.tv_sec > max_seconds) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace

json::Doc screenshot_item_doc(const LocalScreenshotItem& item) {
  json::Doc d = json::Doc::object();
  d["filename"] = item.filename;
  d["sizeBytes"] = item.size_bytes;
  d["modifiedAtMs"] = item.modified_at_ms;
  return d;
}

json::Doc screenshot_list_doc(const std::vector<LocalScreenshotItem>& items) {
  json::Doc list = json::Doc::array();
  for (const auto& item : items) list.push_back(screenshot_item_doc(item));
  return list;
}

std::expected<std::vector<LocalScreenshotItem>, std::string> list_screenshots(const std::filesystem::path& folder) {
  std::vector<LocalScreenshotItem> items;
  struct stat st {};
  // Has to come before opendir, which would turn a missing folder into an error.
  if (::stat(folder.c_str(), &st) != 0) return items;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(fmt::format("Не удалось прочитать папку скриншотов: {}", platform::errno_text(errno)));
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !platform::is_valid_utf8(name) || !is_picture_name(name)) continue;
    // The target's own metadata: a link counts as the picture it points to, with that picture's size and time.
    struct stat target {};
    // Flag 0 follows links, so a link whose target is gone fails here and is skipped.
    if (::fstatat(dir_fd, entry->d_name, &target, 0) != 0 || !S_ISREG(target.st_mode)) continue;
    items.push_back({std::string(name), static_cast<std::uint64_t>(target.st_size), unix_ms(target.st_mtim)});
  }
  ::closedir(dir);
  // Sorted before the cut, so that the cut drops the oldest. Equal times keep their directory
  // order.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.modified_at_ms > b.modified_at_ms; });
  if (items.size() > kMaxListedScreenshots) items.resize(kMaxListedScreenshots);
  return items;
}

bool is_acceptable_screenshot_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

std::expected<std::string, std::string> read_screenshot_json(const std::filesystem::path& file, std::string_view name) {
  auto bytes = platform::read_regular_file(file, kMaxScreenshotBytes);
  if (!bytes) return std::unexpected(fmt::format("Не удалось прочитать скриншот: {}", bytes.error()));
  const char* mime = net::iends_with_ascii(name, ".png") ? "image/png" : "image/jpeg";
  std::string encoded = platform::base64_encode(*bytes);
  // Frees the raw bytes before format makes a second copy of the text, which is a third larger
  // than the file.
  bytes->clear();
  bytes->shrink_to_fit();
  // Base64 and the MIME type need no JSON escaping.
  return fmt::format("\"data:{};base64,{}\"", mime, encoded);
}

}  // namespace online
