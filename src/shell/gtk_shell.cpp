/*
 * Carries out the back end's requests on the GTK window, web view and tray from whatever thread
 * they come. Requests that need an answer go through call_on_main, which yields an empty value
 * once the main loop has ended; the others are posted and return at once. The window pointers,
 * tray map and exit state are changed on the main thread, so they need no lock. Opening an address
 * is marshalled as well, while notifications run on the calling thread.
 */
#include "gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge.hpp"
#include "desktop.hpp"
#include "main_thread.hpp"

namespace shell {

namespace {

const char* kNoWindow = "no such window";

}  // namespace

// Runs in the activate handler before the back end's setup, so setup already finds a window.
void GtkShell::attach(GtkApplication* app, GtkWidget* window, WebKitWebView* view) {
  app_ = app;
  window_ = window;
  view_ = view;
  // Closing the window ends the application; afterwards the label finds nothing.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     // Tasks still queued when the window goes read these pointers later: window
                     // calls then report an error, and dispatch_event drops the event on a null
                     // view.
                     auto* s = static_cast<GtkShell*>(self);
                     s->window_ = nullptr;
                     s->view_ = nullptr;
                   }),
                   this);
}

void GtkShell::emit(std::string_view event, std::string json_payload) {
  // The name is copied because the caller's view may be gone when the task runs. The web view is
  // read inside the task, so a window closed meanwhile is noticed.
  post_to_main([this, name = std::string(event), payload = std::move(json_payload)] {
    dispatch_event(view_, name, payload);
  });
}

bool GtkShell::has_window(std::string_view label) {
  if (label != app::kMainWindow) return false;
  // Also false after the main loop has ended, when there is no answer to wait for.
  return call_on_main([this] { return window_ != nullptr; }).value_or(false);
}

std::expected<bool, std::string> GtkShell::is_window_visible(std::string_view label) {
  if (label != app::kMainWindow) return std::unexpected(kNoWindow);
  auto r = call_on_main([this]() -> std::expected<bool, std::string> {
    if (!window_) return std::unexpected(kNoWindow);
    return static_cast<bool>(gtk_widget_get_visible(window_));
  });
  // Two layers meet here: the outer value is missing when the loop has ended, the inner one
  // carries the window's own error or its visibility.
  return r.value_or(std::unexpected("the main loop has ended"));
}

// The operation is a plain function pointer, so the lambdas passed in cannot capture anything;
// they receive a window already checked for null on the main thread.
std::expected<void, std::string> GtkShell::window_op(std::string_view label, void (*op)(GtkWidget*)) {
  if (label != app::kMainWindow) return std::unexpected(kNoWindow);
  auto r = call_on_main([this, op]() -> std::expected<void, std::string> {
    if (!window_) return std::unexpected(kNoWindow);
    op(window_);
    return {};
  });
  return r.value_or(std::unexpected("the main loop has ended"));
}

std::expected<void, std::string> GtkShell::show_window(std::string_view label) {
  return window_op(label, [](GtkWidget* w) { gtk_widget_show(w); });
}
std::expected<void, std::string> GtkShell::hide_window(std::string_view label) {
  return window_op(label, [](GtkWidget* w) { gtk_widget_hide(w); });
}
std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  return window_op(label, [](GtkWidget* w) {
    // gtk_window_present also deiconifies; focusing leaves a minimized window minimized (unminimize is its own call).
    GdkWindow* gdk = gtk_widget_get_window(w);
    // A window not yet realized has no GdkWindow and goes straight on to being presented.
    if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED)) return;
    gtk_window_present(GTK_WINDOW(w));
  });
}
std::expected<void, std::string> GtkShell::unminimize_window(std::string_view label) {
  // Deiconifying is asynchronous: present here too, so the focus that follows is not lost to a stale state.
  return window_op(label, [](GtkWidget* w) {
    gtk_window_deiconify(GTK_WINDOW(w));
    gtk_window_present(GTK_WINDOW(w));
  });
}

void GtkShell::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The delay must not be negative: the cast to unsigned would wrap it into a very long wait.
  post_to_main_after(static_cast<unsigned>(delay.count()), std::move(task));
}

std::expected<void, std::string> GtkShell::install_menu(const app::MenuModel&) {
  // No menu bar on Linux (see menu.cpp); the quit shortcut is installed with the application.
  return {};
}

std::expected<void, std::string> GtkShell::install_tray(const std::vector<app::TrayItem>& items,
                                                        std::string_view tooltip, std::string_view icon_png) {
  // Capturing the arguments by reference works because the call waits for its result. The inner
  // callback outlives it and so captures only this.
  auto r = call_on_main([&] {
    return install_indicator(items, tooltip, icon_png, tray_items_, [this](std::string_view id) {
      // Looked up at each choice, so the handler may be set or replaced after the tray is
      // installed.
      if (on_tray_item) on_tray_item(id);
    });
  });
  return r.value_or(std::unexpected("the main loop has ended"));
}

void GtkShell::set_tray_item_text(std::string_view id, std::string text) {
  post_to_main([this, id = std::string(id), text = std::move(text)] {
    // An unknown id, or a call that runs before the tray exists, changes nothing.
    if (auto it = tray_items_.find(id); it != tray_items_.end())
      gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
  });
}

void GtkShell::set_tray_item_enabled(std::string_view id, bool enabled) {
  post_to_main([this, id = std::string(id), enabled] {
    if (auto it = tray_items_.find(id); it != tray_items_.end()) gtk_widget_set_sensitive(it->second, enabled);
  });
}

std::expected<void, std::string> GtkShell::open(std::string_view uri_or_path) {
  auto r = call_on_main([&] { return open_with_default_app(uri_or_path); });
  return r.value_or(std::unexpected("the main loop has ended"));
}

std::expected<void, std::string> GtkShell::notify(std::string_view title, std::string_view body) {
  // A blocking D-Bus call: it stays on the caller's (pool) thread; GDBus is thread-safe.
  return show_notification(title, body);
}

void GtkShell::quit(int code) {
  post_to_main([this, code] {
    // Stored before the loop is told to quit, since main reads it once the loop has returned, and
    // uses it only if GApplication's own status is 0. With several quits handled, the last code
    // stands.
    exit_code_ = code;
    if (app_) g_application_quit(G_APPLICATION(app_));
  });
}

void GtkShell::restart() {
  post_to_main([this] {
    // After the loop and the exit event, main sees this flag and replaces the process with a new
    // launcher; the exit code matters only if that exec fails.
    restart_ = true;
    if (app_) g_application_quit(G_APPLICATION(app_));
  });
}

}  // namespace shell
