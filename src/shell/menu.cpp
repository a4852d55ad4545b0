#include <gtk/gtk.h>

#include "desktop.hpp"

namespace shell {

namespace {

void on_quit(GSimpleAction*, GVariant*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

}  // namespace

void install_quit_shortcut(GtkApplication* app, std::function<void()> quit) {
  // The web view keeps its own editing keys (copy, paste, select all, undo) and context menu; a GTK menu
  // bar would sit over the page, so the only menu left on Linux is the quit shortcut.
  auto* handler = new std::function<void()>(std::move(quit));
  GSimpleAction* action = g_simple_action_new("quit", nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(on_quit), handler);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
  const char* accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", accels);
}

}  // namespace shell
