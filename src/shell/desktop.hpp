// The desktop services of the Linux shell: tray, notifications, the system opener, the quit shortcut.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_port.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace shell {

// tray.cpp — AppIndicator (StatusNotifierItem) with a GTK menu; main thread.
std::expected<void, std::string> install_indicator(const std::vector<app::TrayItem>& items, std::string_view title,
                                                   std::string_view icon_png,
                                                   std::map<std::string, GtkWidget*, std::less<>>& widgets,
                                                   std::function<void(std::string_view)> on_item);

// notify.cpp — libnotify. init on the main thread once; show from any thread (it blocks on D-Bus).
void init_notifications(const char* app_name);
std::expected<void, std::string> show_notification(std::string_view title, std::string_view body);

// opener.cpp — GIO's default handler for a web address or a local folder; no child shell, no options.
std::expected<void, std::string> open_with_default_app(std::string_view uri_or_path);

// menu.cpp — Linux has no menu bar; Ctrl+Q quits.
void install_quit_shortcut(GtkApplication* app, std::function<void()> quit);

}  // namespace shell
