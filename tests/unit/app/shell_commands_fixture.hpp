// A back end over the recording shell, with its folders in a fresh temporary folder.
#pragma once

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/backend.hpp"
#include "support/temp_dir.hpp"
#include "tools/recording_shell.hpp"

namespace shell_test {

struct Answered {
  bool ok = false;
  std::string text;
};

class BackendFixture : public ::testing::Test {
 protected:
  // The system is a parameter, so a test can take another platform's path while running on this
  // one.
  app::Config make_config(platform::TargetOs os = platform::TargetOs::Linux) {
    app::Config c;
    c.os = os;
    c.folders = {tmp.path() / "config", tmp.path() / "data"};
    c.endpoints = app::built_in_endpoints();
    c.product_name = "Varnholt Launcher";
    c.app_version = "1.0.16";
    return c;
  }

  // Call this before call(), as backend is null until then. The game folder is named here but not
  // created, which lets tests watch a command create it or fail to.
  void start(platform::TargetOs os = platform::TargetOs::Linux) {
    auto config = make_config(os);
    state::PersistedState initial;
    initial.settings = state::default_settings(config.folders, config.endpoints.game_server_host);
    initial.settings.game_dir = (tmp.path() / "games" / "Varnholt").string();
    backend = std::make_unique<app::Backend>(shell, std::move(config), std::move(initial));
  }

  Answered call(std::string_view cmd, std::string_view args = "{}") {
    std::promise<Answered> p;
    auto f = p.get_future();
    // The callback may run on another thread, so get() blocks until it has delivered the answer.
    // There is no time limit: a command that doesn't answer hangs the test.
    backend->invoke(cmd, args, [&p](app::Answer a) { p.set_value({a.ok, std::move(a.text)}); });
    return f.get();
  }

  // Declared first and so destroyed last, after the back end and the shell.
  testing_support::TempDir tmp;
  tools::RecordingShell shell;
  std::unique_ptr<app::Backend> backend;
};

}  // namespace shell_test
