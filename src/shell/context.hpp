// The application context: what the window and the page are built from. Built once, before the event loop,
// on a thread of its own with an 8 MiB stack.
#pragma once

#include <string>

#include "assets.hpp"

namespace shell {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Varnholt Launcher";
  std::string start_uri = "app://localhost/index.html";
  int width = 440, height = 740;
  int min_width = 420, min_height = 680;
  int max_width = 900, max_height = 1000;
  double background_rgb = 9.0 / 255.0;  // #090909, opaque
};

struct PackageInfo {
  std::string name = "Varnholt Launcher";
  std::string version;
  std::string description = "Varnholt Minecraft Brightmoor 1.7.10 Launcher";
  std::string package_name = "varnholt-minecraft-launcher";
  std::string identifier = "net.varnholt.minecraft";
};

struct AppContext {
  WindowConfig window;
  PackageInfo package;
  std::string content_security_policy;
  std::string window_icon_png;  // 32x32 RGBA
  std::string tray_icon_png;
  std::size_t page_file_count = 0;
};

// Runs `body` on a new thread with an 8 MiB stack and waits for it; false (with `error` set to the system's
// text) when the thread cannot be created.
bool run_on_context_thread(void (*body)(void*), void* data, std::string& error);

// Builds the context on a new thread with an 8 MiB stack and waits for it. A thread that cannot be
// created, or a context that fails, writes one line to standard error and ends the process with 101.
AppContext build_app_context_on_thread(const std::string& version);

}  // namespace shell
