// Hooks for end-to-end tests. Built only with LAUNCHER_AUTOMATION (the e2e preset); the release build
// compiles the empty versions below and reads no test environment at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/backend.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace shell::automation {

#if LAUNCHER_AUTOMATION
// Test builds also keep every event in window.__vhE2eEvents, so tests see them whatever the page does.
inline constexpr const char* kEventDispatchScript =
    "(window.__vhE2eEvents = window.__vhE2eEvents || []).push([name, payload]);"
    "if (window.__vhBridge) window.__vhBridge.dispatch(name, payload);";

// VARNHOLT_E2E_FAIL_CONTEXT=1: building the application context fails (to check the exit status 101).
bool context_should_fail();
// VARNHOLT_E2E_ENDPOINTS: "name=value" lines overriding the compiled-in endpoints.
void apply_test_endpoints(app::Config& config);
// VARNHOLT_E2E_START_URI: a page of the test's own to load instead of ours (to check foreign origins).
std::optional<std::string> start_uri_override();
// True when WebKitWebDriver started us: the view is then built for automation.
bool controlled_by_driver();
// Lets WebKitWebDriver drive the existing view.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);
// Test builds record every content-security violation of a page, from its first line on, in
// window.__vhE2eCsp, so tests see those of the page's load too.
void add_test_scripts(WebKitUserContentManager* manager);
// Test-only commands of the shell itself (emitting from a worker thread); false when `command` is not one.
bool handle_test_command(std::string_view command, std::string_view args_json, app::ShellPort& shell,
                         const app::Reply& reply);
#else
inline constexpr const char* kEventDispatchScript = "if (window.__vhBridge) window.__vhBridge.dispatch(name, payload);";
inline bool context_should_fail() { return false; }
inline void apply_test_endpoints(app::Config&) {}
inline std::optional<std::string> start_uri_override() { return std::nullopt; }
inline bool controlled_by_driver() { return false; }
inline void allow_automation(WebKitWebContext*, WebKitWebView*) {}
inline void add_test_scripts(WebKitUserContentManager*) {}
inline bool handle_test_command(std::string_view, std::string_view, app::ShellPort&, const app::Reply&) {
  return false;
}
#endif

}  // namespace shell::automation
