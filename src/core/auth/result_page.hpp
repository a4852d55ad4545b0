// The page the browser tab shows at the end of a sign-in, and the one HTTP answer written on a connection.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace auth {

enum class PageKind { Success, Failure };

// "light" and "dark" are kept exactly; everything else is "system".
std::string page_theme(std::string_view theme);

// The filled result page. The text is HTML-escaped.
std::string callback_html(PageKind kind, std::string_view text, std::string_view theme);

// The tab's icon: a 64 x 64 RGBA PNG, in standard Base64.
std::string_view page_icon_base64();

// Writes one complete HTTP/1.1 answer on `fd` (taken over), then shuts the connection down in order and closes
// it, so the browser sees the whole page rather than a reset. Write failures are ignored.
void respond_http(int fd, std::string_view status, std::string_view body,
                  std::chrono::milliseconds write_limit = std::chrono::seconds(5));

}  // namespace auth
