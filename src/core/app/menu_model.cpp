#include "app/menu_model.hpp"

namespace app {

MenuModel application_menu(const std::string& product_name, const std::string& version) {
  return MenuModel{product_name, version, {}};
}

}  // namespace app
