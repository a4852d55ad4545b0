// Pure parts of the window, folder, link and notification commands, kept apart so both OS branches are tested.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// A link the system opener may receive: "https://" or "http://" exactly, as a prefix, and no NUL.
bool is_openable_link(std::string_view url);

// Escapes a text for an AppleScript string literal: backslashes first, then double quotes.
std::string applescript_escape(std::string_view text);
// The macOS notifier's argument list (no shell in between): osascript -e 'display notification "…" with title "…"'.
std::vector<std::string> osascript_notification_argv(std::string_view title, std::string_view body);

}  // namespace app
