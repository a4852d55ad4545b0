/*
 * Builds the main window and the web view inside it, and decides which addresses that view may
 * open. The app scheme, bridge, test scripts and signal handlers are all set up before the first
 * load, because that load already depends on them. Navigation stays on the page's own origin,
 * apart from one exact address that a test may supply. The view is shown inside a window that is
 * still hidden.
 */
#include "window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "automation.hpp"
#include "bridge.hpp"
#include "scheme.hpp"

namespace shell {

namespace {

// Empty unless a start page override is given; on_decide_policy compares it with the whole
// address, not as a prefix.
std::string g_extra_allowed_uri;  // test builds only: the foreign start page of a test

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window; links to the web go through open_external_url.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // `uri` may be null: is_app_uri handles that itself, but the string comparison needs its own
  // check.
  if (is_app_uri(uri) || (!g_extra_allowed_uri.empty() && uri && g_extra_allowed_uri == uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// WebDriver closes the window through the view; the window's own close button needs nothing.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Data that does not decode is no error: the window just keeps the icon it had.
void set_icon(GtkWindow* window, const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns this pixbuf; the window and the default icon take their own references, so
    // the loader can be released afterwards.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    gtk_window_set_default_icon(pixbuf);
    gtk_window_set_icon(window, pixbuf);
  }
  g_object_unref(loader);
}

}  // namespace

MainWindow create_main_window(GtkApplication* app, const AppContext& context, app::Backend& backend,
                              app::ShellPort& shell) {
  const WindowConfig& wc = context.window;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  hints.max_width = wc.max_width;
  hints.max_height = wc.max_height;
  // GTK reads only the fields named by the flags, here the two size limits; the rest of `hints` is
  // ignored.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  set_icon(GTK_WINDOW(window), context.window_icon_png);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #090909; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitWebContext* web_context = webkit_web_context_get_default();
  // Has to come before the load, since the start page itself is normally fetched through this
  // scheme.
  register_app_scheme(web_context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  gboolean automated = automation::controlled_by_driver();
  // Built with g_object_new because the context, content manager and automation flag can be set
  // only at construction.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, "is-controlled-by-automation", automated, nullptr));
  // Scripts added to the content manager reach only pages loaded later, so the bridge and test
  // scripts go in before the first load.
  install_bridge(content, view, backend, shell);
  automation::add_test_scripts(content);
  g_object_unref(content);  // the view keeps it
  automation::allow_automation(web_context, view);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // One value serves all three channels, giving a grey; GdkRGBA channels run from 0 to 1.
  GdkRGBA background{wc.background_rgb, wc.background_rgb, wc.background_rgb, 1.0};
  webkit_web_view_set_background_color(view, &background);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));  // the window itself stays hidden until the page or the fallback asks

  std::string start = wc.start_uri;
  if (auto test_page = automation::start_uri_override()) start = g_extra_allowed_uri = *test_page;
  webkit_web_view_load_uri(view, start.c_str());
  // Both pointers are borrowed: GTK owns the window and the window owns the view, so neither may
  // be used once the window is destroyed.
  return {window, view};
}

}  // namespace shell
