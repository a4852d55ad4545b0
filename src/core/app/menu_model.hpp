// The application menu as data: the macOS shell builds its native menu from it; the Linux shell shows no menu
// bar and keeps only the quit shortcut.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace app {

struct MenuItem {
  std::string id;     // "" for a separator
  std::string title;  // our own title; predefined items keep the system's localised one ("")
  std::string role;   // a predefined item ("quit", "copy", ...), "separator", or "about"
};

struct AboutMetadata {
  std::string name;
  std::string version;
  std::string copyright;
  std::string credits;
};

struct MenuModel {
  std::string product_name;
  std::string version;
  AboutMetadata about;
  std::vector<std::pair<std::string, std::vector<MenuItem>>> submenus;
};

// The application menu of this launcher.
MenuModel application_menu(const std::string& product_name, const std::string& version);

}  // namespace app
