// The page's own origin: the app:// scheme serving the compiled-in files.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell {

inline constexpr const char* kAppOrigin = "app://localhost";

// True for an address on the page's own origin ("app://localhost/…").
bool is_app_uri(const char* uri);
// Registers app:// as a secure, CORS-enabled scheme served from the compiled-in page.
void register_app_scheme(WebKitWebContext* context);

}  // namespace shell
