/*
 * Tests which optional mods end up selected for a player's choice and which manifest files follow
 * from that selection. Both work on one small manifest whose conflicts are declared on one side
 * only, which makes the order of the chosen ids matter.
 */
#include "minecraft/files/optional_mods.hpp"

#include <gtest/gtest.h>

namespace mc = minecraft;
using Ids = std::vector<std::string>;

namespace {

// "a" names "b" as a conflict but "b" names nothing, and likewise "d" names "c" alone.
mc::ModpackManifest manifest() {
  mc::ModpackManifest m;
  m.optional_mods = {
      {"a", "A", "", "", "", true, {"b"}, {}},
      {"b", "B", "", "", "", false, {}, {}},
      {"c", "C", "", "", "", true, {}, {}},
      {"d", "D", "", "", "", false, {"c"}, {}},
  };
  m.files = {
      {"mods/base.jar", "u", "s", "mod", {}},
      {"mods/a.jar", "u", "s", "optional_mod", "a"},
      {"mods/b.jar", "u", "s", "optional_mod", "b"},
      {"../evil.jar", "u", "s", "mod", {}},
      {"shaderpacks/s.zip", "u", "s", "shaderpack", "c"},
      {"mods/gone.jar", "u", "s", "optional_mod", "no-such-mod"},
  };
  return m;
}

}  // namespace

TEST(OptionalMods, SelectionRule) {
  struct Case {
    std::string name;
    std::optional<Ids> enabled;
    Ids selected;
  };
  const std::vector<Case> cases = {
      {"no choice: the defaults", std::nullopt, {"a", "c"}},
      {"empty list selects nothing", Ids{}, {}},
      {"A names B: both when A comes first", Ids{"a", "b"}, {"a", "b"}},
      {"B first: A is skipped for its own conflict", Ids{"b", "a"}, {"b"}},
      {"unknown ids are ignored", Ids{"zzz", "c", "yyy"}, {"c"}},
      {"a repeated id changes nothing", Ids{"c", "c", "d"}, {"c"}},
      {"list order is kept", Ids{"d", "b"}, {"d", "b"}},
  };
  // Ids are taken in turn, and one is skipped when its own list names a mod already selected. For
  // b, a: "b" goes in, then "a" names it and is dropped.
  for (const auto& c : cases) EXPECT_EQ(mc::selected_optional_mods(manifest(), c.enabled), c.selected) << c.name;
}

TEST(OptionalMods, FirstEntryWithTheIdDecides) {
  auto m = manifest();
  // If this later entry counted, its conflict with "a" would drop "b".
  m.optional_mods.push_back({"b", "B again", "", "", "", true, {"a"}, {}});
  EXPECT_EQ(mc::selected_optional_mods(m, Ids{"a", "b"}), (Ids{"a", "b"}));
}

TEST(OptionalMods, SelectedFilesSkipUnusablePathsAndUnselectedMods) {
  auto m = manifest();
  // The result holds pointers, so the manifest stays in a local while they are read.
  auto files = mc::selected_files(m, {"a", "c"});
  std::vector<std::string> paths;
  for (const auto* f : files) paths.push_back(f->path);
  EXPECT_EQ(paths, (std::vector<std::string>{"mods/base.jar", "mods/a.jar", "shaderpacks/s.zip"}));
}
