/*
 * Puts an indicator with a menu in the desktop's tray and reports clicks by item id. The icon is
 * first decoded as a check and then written to a file, whose path the indicator gets. Each menu
 * item carries its own ItemHandler, and all of them point to one process-wide callback. Both
 * failure returns come before the callback, `widgets` or any menu is touched.
 */
#include <gtk/gtk.h>
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

#include <glib/gstdio.h>

#include <string>

#include "desktop.hpp"

namespace shell {

namespace {

// Owned by the signal connection: free_handler deletes it when the closure goes away, normally
// with the menu item. `on_item` is borrowed and must outlive the menu.
struct ItemHandler {
  std::string id;
  std::function<void(std::string_view)>* on_item;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* h = static_cast<ItemHandler*>(data);
  (*h->on_item)(h->id);
}

void free_handler(gpointer data, GClosure*) { delete static_cast<ItemHandler*>(data); }

// StatusNotifierItem takes an icon file, not pixels: the compiled-in PNG goes to our private runtime folder.
std::expected<std::string, std::string> write_icon(std::string_view png) {
  std::string base = g_get_user_runtime_dir();
  std::string dir = base + "/varnholt-launcher";
  // Mode 0700 applies only to folders created here; one that already exists counts as success.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return std::unexpected("cannot create " + dir);
  std::string path = dir + "/tray-icon.png";
  GError* error = nullptr;
  // Writes a temporary file and renames it over the old one, so a reader never meets half an icon.
  // The explicit size matters because PNG data contains NUL bytes.
  if (!g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), &error)) {
    std::string why = error->message;
    g_error_free(error);
    return std::unexpected(why);
  }
  return path;
}

}  // namespace

std::expected<void, std::string> install_indicator(const std::vector<app::TrayItem>& items, std::string_view title,
                                                   std::string_view icon_png,
                                                   std::map<std::string, GtkWidget*, std::less<>>& widgets,
                                                   std::function<void(std::string_view)> on_item) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  // The decoded picture is thrown away; only the verdict counts. Closing the loader is part of the
  // check, since data that stops too early may show up only there.
  bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon_png.data()), icon_png.size(),
                                         &error) &&
                 gdk_pixbuf_loader_close(loader, &error);
  g_object_unref(loader);
  if (!decoded) {
    std::string why = error ? error->message : "the tray icon is not a PNG";
    if (error) g_error_free(error);
    return std::unexpected(why);
  }
  auto icon = write_icon(icon_png);
  if (!icon) return std::unexpected(icon.error());

  // Static because the items keep its address after this function returns.
  static std::function<void(std::string_view)> handler;  // one tray per process
  handler = std::move(on_item);
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    // An empty id means a separator: it gets no handler and no entry in `widgets`.
    GtkWidget* w = item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.id.empty()) {
      gtk_widget_set_sensitive(w, item.enabled);
      g_signal_connect_data(w, "activate", G_CALLBACK(on_activate), new ItemHandler{item.id, &handler}, free_handler,
                            GConnectFlags{});
      widgets[item.id] = w;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  AppIndicator* indicator =
      app_indicator_new("varnholt-launcher", icon->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, std::string(title).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // The secondary target is the item a middle click on the icon activates; without a "tray_open"
  // item there is none.
  if (auto open = widgets.find("tray_open"); open != widgets.end())
    app_indicator_set_secondary_activate_target(indicator, open->second);
  // A new indicator is passive and not shown, so it becomes active only after its menu is in
  // place.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
#pragma GCC diagnostic pop
  // The indicator stays until the process ends.
  return {};
}

}  // namespace shell
