// Everything compiled into the program, as one value, so tests can point the core at loopback fakes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folders.hpp"
#include "platform/target_os.hpp"

namespace app {

struct Endpoints {
  std::string game_server_host;         // the current host; default mcAuthUrl is "https://" + this
  std::string former_game_server_host;  // migrated to the current host at start-up
  std::string auth_console_url;         // web cabinet: "/auth/connect"
  std::string auth_api_url;             // sign-in API: "/auth/connect/token"
  std::string mojang_meta_url;
  std::string mojang_libraries_url;
  std::string mojang_resources_url;
  std::string forge_maven_url;
  std::string maven_central_url;
  std::string java_api_url;
  std::string update_endpoint;
  std::string update_pubkey;
  std::string discord_client_id;
};

struct Config {
  platform::TargetOs os = platform::host_os();
  platform::Folders folders;
  Endpoints endpoints;
  std::string product_name;
  std::string app_version;
  // The launcher's own executable, resolved at start-up: what an update replaces and a restart runs.
  // Empty when unknown (then nothing is replaced).
  std::filesystem::path executable;
};

// The compiled-in endpoints of this build.
Endpoints built_in_endpoints();
// The configuration of this build on this machine: host OS, the user's folders, built-in endpoints, the
// running executable.
Config built_in_config();

}  // namespace app

namespace app {
// Sets one endpoint by its field name ("mojang_meta_url", ...); false for an unknown name. For test tools.
bool set_endpoint(Endpoints& e, std::string_view name, std::string value);
}  // namespace app
