// The application menu as data: the macOS shell builds its native menu from it.
#pragma once

#include <string>
#include <vector>

namespace app {

struct MenuItem {
  std::string id;     // "" for a separator
  std::string title;
  std::string role;   // a predefined item ("quit", "copy", ...) or "" for our own
};

struct MenuModel {
  std::string product_name;
  std::string version;
  std::vector<std::pair<std::string, std::vector<MenuItem>>> submenus;
};

}  // namespace app

namespace app {
// The application menu of this launcher.
MenuModel application_menu(const std::string& product_name, const std::string& version);
}  // namespace app
