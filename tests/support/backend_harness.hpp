// A Backend over a recording shell and temporary folders, with helpers to call commands synchronously.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "app/backend.hpp"
#include "app/startup.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

namespace testing_support {

inline app::Config test_config(const TempDir& dir) {
  app::Config c = app::built_in_config();
  c.folders = {dir / "config", dir / "data"};
  return c;
}

inline app::Answer call(app::Backend& backend, const std::string& command, const std::string& args = "{}") {
  std::promise<app::Answer> p;
  auto f = p.get_future();
  backend.invoke(command, args, [&p](app::Answer a) { p.set_value(std::move(a)); });
  return f.get();
}

}  // namespace testing_support
