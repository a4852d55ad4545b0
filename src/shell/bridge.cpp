#include "bridge.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "automation.hpp"
#include "main_thread.hpp"
#include "scheme.hpp"

namespace shell {

namespace {

struct Bridge {
  WebKitWebView* view;
  app::Backend* backend;
  app::ShellPort* shell;
};

// Holds the pending promise, and the script context of the message, until the answer comes from whatever thread.
// An answer's value must live in the context of the page that asked: a value of another context corrupts the web
// process's heap after a few thousand answers. Not copyable: one unref per ref.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // WebKit objects belong to the main thread, even when the last holder is a worker.
    auto release = [r = reply, c = context] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (on_main_thread())
      release();
    else
      post_to_main(release);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void answer(const std::shared_ptr<PendingReply>& p, const app::Answer& a) {
  if (a.ok) {
    JSCValue* value = jsc_value_new_string(p->context, a.text.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(p->reply, a.text.c_str());
  }
}

std::string string_property(JSCValue* object, const char* name, bool* is_string) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  *is_string = jsc_value_is_string(v);
  if (*is_string) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  g_object_unref(v);
  return out;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  auto refuse = [&](const char* text) {
    answer(pending, {false, text});
    return TRUE;
  };
  // The message API does not say which page sent it: admit it only while the view shows our own page
  // (navigation elsewhere is refused, so a foreign page gets here only by a bug or a test build).
  if (!is_app_uri(webkit_web_view_get_uri(bridge->view))) return refuse(kForeignOriginRefusal);
  if (!jsc_value_is_string(message)) return refuse("Запрос должен быть строкой JSON");

  char* text = jsc_value_to_string(message);
  JSCValue* request = jsc_value_new_from_json(pending->context, text);
  g_free(text);
  if (!request || !jsc_value_is_object(request)) {
    if (request) g_object_unref(request);
    return refuse("Некорректный запрос");
  }
  bool cmd_is_string = false;
  std::string cmd = string_property(request, "cmd", &cmd_is_string);
  std::string args = "{}";
  if (jsc_value_object_has_property(request, "args")) {
    JSCValue* a = jsc_value_object_get_property(request, "args");
    if (!jsc_value_is_undefined(a)) {
      char* json = jsc_value_to_json(a, 0);
      args = json ? json : "null";
      g_free(json);
    }
    g_object_unref(a);
  }
  g_object_unref(request);
  if (!cmd_is_string) return refuse("Некорректный запрос");

  // The built-in commands of other shells ("plugin:…"): our page needs none, so none is admitted.
  if (cmd.starts_with("plugin:")) {
    std::string refusal = "command " + cmd + " is not allowed";
    return refuse(refusal.c_str());
  }

  app::Reply deliver = [pending](app::Answer a) {
    if (on_main_thread()) return answer(pending, a);
    post_to_main([pending, a = std::move(a)] { answer(pending, a); });
  };
  if (automation::handle_test_command(cmd, args, *bridge->shell, deliver)) return TRUE;
  bridge->backend->invoke(cmd, args, std::move(deliver));
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* manager, WebKitWebView* view, app::Backend& backend,
                    app::ShellPort& shell) {
  auto* bridge = new Bridge{view, &backend, &shell};  // lives as long as the process
  g_signal_connect(manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
}

void dispatch_event(WebKitWebView* view, const std::string& name, const std::string& payload) {
  if (!view || !is_app_uri(webkit_web_view_get_uri(view))) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // GVariant strings must be UTF-8; the core sends UTF-8, this only keeps a stray byte from aborting.
  gchar* safe_name = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  gchar* safe_payload = g_utf8_make_valid(payload.c_str(), static_cast<gssize>(payload.size()));
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_take_string(safe_name));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_take_string(safe_payload));
  // The call does not take the floating reference: sink it and drop it ourselves, or every event stays in memory.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view, automation::kEventDispatchScript, -1, arguments, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(arguments);
}

}  // namespace shell
