/*
 * Builds the application menu as plain data, with no call into a native toolkit. The small helpers
 * make entries that have only a role, and application_menu arranges them into submenus.
 */
#include "app/menu_model.hpp"

namespace app {

namespace {

MenuItem predefined(std::string role) { return {"", "", std::move(role)}; }
MenuItem separator() { return {"", "", "separator"}; }

}  // namespace

MenuModel application_menu(const std::string& product_name, const std::string& version) {
  MenuModel m;
  m.product_name = product_name;
  m.version = version;
  m.about = {"Varnholt Launcher", version, "© Varnholt VPN", "Официальный лаунчер приватного сервера Varnholt VPN"};
  // The titles are written out here, so passing another product_name changes the model's field but
  // not these texts.
  m.submenus = {
      {"Varnholt Launcher",
       {{"about", "О Varnholt Launcher", "about"}, separator(), predefined("services"), separator(),
        predefined("hide"), predefined("hide_others"), predefined("show_all"), separator(), predefined("quit")}},
      {"Правка",
       {predefined("undo"), predefined("redo"), separator(), predefined("cut"), predefined("copy"),
        predefined("paste"), predefined("select_all")}},
      {"Окно", {predefined("minimize"), predefined("zoom"), separator(), predefined("close_window")}},
  };
  return m;
}

}  // namespace app
