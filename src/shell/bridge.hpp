// Page ↔ back end: requests from the page's own origin go to Backend::invoke and are answered as the
// promise's value or rejection; events go to the page's dispatcher as arguments, never as script text.
#pragma once

#include <string>
#include <string_view>

#include "app/backend.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// The answer to any request from a page that is not ours; nothing runs.
inline constexpr const char* kForeignOriginRefusal = "Команда недоступна для этой страницы";

// Connects the "ipc" message handler (page world) of `manager`; `view` is the view whose page may call.
void install_bridge(WebKitUserContentManager* manager, WebKitWebView* view, app::Backend& backend,
                    app::ShellPort& shell);
// Main thread only: hands one event to the page, if the page is ours.
void dispatch_event(WebKitWebView* view, const std::string& name, const std::string& payload);

}  // namespace shell
