#include "exit_signals.hpp"

#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <initializer_list>

namespace shell {

namespace {

gboolean on_exit_signal(gpointer) {
  // GLib turns the signal into a main-loop event, so this runs on the main thread like a window close.
  if (GApplication* app = g_application_get_default()) g_application_quit(app);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void quit_on_exit_signals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_exit_signal, nullptr);
}

}  // namespace shell
