// The launcher's entry point on Linux: state, back end, context, then the GTK main loop until the window
// closes, the tray or the quit shortcut quits, or an exit signal arrives.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/backend.hpp"
#include "app/startup.hpp"
#include "app/version_marker.hpp"
#include "platform/executable.hpp"
#include "automation.hpp"
#include "context.hpp"
#include "desktop.hpp"
#include "exit_signals.hpp"
#include "gtk_shell.hpp"
#include "main_thread.hpp"
#include "window.hpp"

namespace {

// The version this executable reports, read from behind the marker the release tool checks: both are the same
// bytes. Defined here, in a file each executable compiles for itself, so the second end-to-end binary (the
// newer release of the update test) carries its own.
[[gnu::used]] constexpr char kVersionMarker[] = LAUNCHER_VERSION_MARKER_PREFIX LAUNCHER_EXECUTABLE_VERSION;
constexpr const char* kExecutableVersion = kVersionMarker + sizeof(LAUNCHER_VERSION_MARKER_PREFIX) - 1;

struct Launcher {
  shell::GtkShell* shell;
  app::Backend* backend;
  shell::AppContext* context;
};

void on_activate(GtkApplication* application, gpointer data) {
  auto* l = static_cast<Launcher*>(data);
  // The window exists, hidden, before the setup hook runs.
  auto main_window = shell::create_main_window(application, *l->context, *l->backend, *l->shell);
  l->shell->attach(application, main_window.window, main_window.view);
  shell::install_quit_shortcut(application, [l] { l->shell->quit(0); });
  l->backend->setup();
}

}  // namespace

int main(int argc, char** argv) {
  app::ignore_write_signals();
  shell::quit_on_exit_signals();
  shell::mark_main_thread();
  g_set_prgname("varnholt-launcher");

  app::Config config = app::built_in_config();
  shell::automation::apply_test_endpoints(config);
  config.app_version = kExecutableVersion;
  state::PersistedState initial = app::load_startup_state(config);
  app::remove_update_leftovers(config);

  shell::GtkShell port;
  app::Backend backend(port, config, std::move(initial));
  port.on_tray_item = [&backend](std::string_view id) { backend.on_tray_menu_event(id); };

  shell::AppContext context = shell::build_app_context_on_thread(config.app_version);

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while building Varnholt Minecraft Launcher: cannot open the display\n");
    return 101;
  }
  shell::init_notifications(context.package.name.c_str());

  // No single-instance guard: a second launcher starts like the first.
  GtkApplication* application = gtk_application_new(context.package.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  Launcher launcher{&port, &backend, &context};
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &launcher);
  // Our own arguments are none of GApplication's business.
  char* app_argv[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(application), 1, app_argv);
  shell::mark_main_loop_done();

  backend.handle_run_event(app::RunEvent::Exit);
  if (port.restart_requested()) {
    // The path resolved at start-up: after an update it holds the new version, while /proc/self/exe would
    // still run the old, replaced file.
    platform::restart_as(config.executable.empty() ? "/proc/self/exe" : config.executable, argv);
  }
  if (status == 0) status = port.exit_code();
  // Pool threads may still be working: end without running static or member destructors under them.
  std::fflush(nullptr);
  _exit(status);
}
