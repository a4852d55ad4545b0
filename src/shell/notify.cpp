#include <libnotify/notify.h>

#include <mutex>
#include <string>

#include "desktop.hpp"

namespace shell {

namespace {

// Markup escaping for a body: only what markup reads (& < >); quotes and backslashes stay as typed.
std::string escape_markup(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

void init_notifications(const char* app_name) { notify_init(app_name); }

std::expected<void, std::string> show_notification(std::string_view title, std::string_view body) {
  // libnotify keeps one lazily made D-Bus proxy for the process: one notification at a time.
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  std::string t(title), b(body);
  // Bodies carry other players' names: a server that reads markup must see them as text.
  if (server_reads_markup()) b = escape_markup(b);
  NotifyNotification* n = notify_notification_new(t.c_str(), b.c_str(), "dialog-information");
  GError* error = nullptr;
  gboolean shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (!shown) {
    std::string why = error ? error->message : "notification not shown";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }
  return {};
}

}  // namespace shell
