// The window "main" and its web view, created hidden; the page is loaded at once.
#pragma once

#include "app/backend.hpp"
#include "context.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

struct MainWindow {
  GtkWidget* window;
  WebKitWebView* view;
};

MainWindow create_main_window(GtkApplication* app, const AppContext& context, app::Backend& backend,
                              app::ShellPort& shell);

}  // namespace shell
