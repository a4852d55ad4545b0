/*
 * Checks the application menu as plain data: the order of submenus and items, their titles, and
 * the contents of the about box. No window system is involved, because the model is a value built
 * from the product name and version. Items are compared by role, as predefined ones carry an empty
 * title.
 */
#include <gtest/gtest.h>

#include "app/menu_model.hpp"

namespace {

std::vector<std::string> roles(const std::vector<app::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.role);
  return out;
}

TEST(ApplicationMenu, SubmenusAndItemsInOrder) {
  auto m = app::application_menu("Varnholt Launcher", "1.0.16");
  ASSERT_EQ(m.submenus.size(), 3u);
  EXPECT_EQ(m.submenus[0].first, "Varnholt Launcher");
  EXPECT_EQ(m.submenus[1].first, "Правка");
  EXPECT_EQ(m.submenus[2].first, "Окно");
  using V = std::vector<std::string>;
  // The extra parentheses around the braced list keep the preprocessor from splitting it at its
  // commas.
  EXPECT_EQ(roles(m.submenus[0].second), (V{"about", "separator", "services", "separator", "hide", "hide_others",
                                            "show_all", "separator", "quit"}));
  EXPECT_EQ(roles(m.submenus[1].second), (V{"undo", "redo", "separator", "cut", "copy", "paste", "select_all"}));
  EXPECT_EQ(roles(m.submenus[2].second), (V{"minimize", "zoom", "separator", "close_window"}));
  // Only the about item has a title of ours; predefined items keep the system's localised titles.
  EXPECT_EQ(m.submenus[0].second[0].title, "О Varnholt Launcher");
  // The comparison serves as the start index: true becomes 1 and skips the about item of the first
  // submenu, false becomes 0 and covers the others from their first item.
  for (const auto& [title, items] : m.submenus)
    for (std::size_t i = (title == "Varnholt Launcher"); i < items.size(); ++i) EXPECT_EQ(items[i].title, "");
}

TEST(ApplicationMenu, AboutCarriesTheAppVersion) {
  auto m = app::application_menu("Varnholt Launcher", "1.0.16");
  EXPECT_EQ(m.about.name, "Varnholt Launcher");
  EXPECT_EQ(m.about.version, "1.0.16");
  EXPECT_EQ(m.about.credits, "Официальный лаунчер приватного сервера Varnholt VPN");
  EXPECT_FALSE(m.about.copyright.empty());
  EXPECT_EQ(m.about.copyright.find('\n'), std::string::npos);
}

}  // namespace
