// Only in automation builds (see automation.hpp).
#include "automation.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace shell::automation {

namespace {

// An empty variable counts as unset, so callers get either nullopt or at least one character.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// Hands back the existing view that arrived as signal data, so a session drives the launcher's own
// page instead of a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "varnholt-launcher");
  webkit_application_info_set_version(info, 1, 0, 16);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

// Pulls one string member out of a flat JSON object of strings, enough for the test command below.
std::string member(std::string_view json, std::string_view key) {
  // The match is exact, with no space around the colon: key "event" finds "event":"tick" and
  // yields tick. A missing key, or a value that is not a string, gives an empty result.
  std::string needle = "\"" + std::string(key) + "\":\"";
  auto at = json.find(needle);
  if (at == std::string_view::npos) return {};
  std::string out;
  for (auto i = at + needle.size(); i < json.size() && json[i] != '"'; ++i) {
    // Stepping over the backslash keeps an escaped quote from ending the value, so {\"n\":1}
    // inside the string comes out as {"n":1}.
    if (json[i] == '\\' && i + 1 < json.size()) ++i;
    out.push_back(json[i]);
  }
  return out;
}

// Every content-security violation of the page, from its first script on, kept for the tests to read.
constexpr const char* kPolicyRecorder =
    "window.__vhE2eCsp = [];"
    "document.addEventListener('securitypolicyviolation', (e) => window.__vhE2eCsp.push("
    "{ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample }));";

}  // namespace

bool context_should_fail() { return env("VARNHOLT_E2E_FAIL_CONTEXT") == "1"; }

void apply_test_endpoints(app::Config& config) {
  auto text = env("VARNHOLT_E2E_ENDPOINTS");
  if (!text) return;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign, so "a=b=c" sets a to "b=c". Lines without one are skipped,
    // and the result of set_endpoint is dropped, so one refused line does not stop the rest.
    auto eq = line.find('=');
    if (eq != std::string::npos) (void)app::set_endpoint(config.endpoints, line.substr(0, eq), line.substr(eq + 1));
  }
}

std::optional<std::string> start_uri_override() { return env("VARNHOLT_E2E_START_URI"); }

bool controlled_by_driver() { return env("WEBKIT_INSPECTOR_SERVER").has_value(); }

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The view passes as a bare pointer through on_automation_started to on_create_web_view; no
  // reference is taken here, so it must outlive the sessions.
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

void add_test_scripts(WebKitUserContentManager* manager) {
  WebKitUserScript* user = webkit_user_script_new(kPolicyRecorder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user);
  webkit_user_script_unref(user);
}

bool handle_test_command(std::string_view command, std::string_view args_json, app::ShellPort& shell,
                         const app::Reply& reply) {
  // False tells the bridge to pass the command on to the back end.
  if (command != "e2e_emit_from_worker") return false;
  std::string event = member(args_json, "event"), payload = member(args_json, "payload");
  // The strings and the reply are captured by value because this function returns at once while
  // the detached thread goes on; the shell is held by reference and must outlive it. Replying from
  // the worker also takes the bridge's path for answers given off the main thread.
  std::thread([&shell, event, payload, reply] {
    shell.emit(event, payload);
    reply({true, "null"});
  }).detach();
  return true;
}

}  // namespace shell::automation
