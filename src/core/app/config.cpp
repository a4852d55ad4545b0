/*
 * Gathers the compiled-in values and the facts found about the host into one Config. The host OS
 * is settled first because the folder lookup takes it as input. set_endpoint works apart from
 * that: it overwrites one field of an Endpoints value its caller owns.
 */
#include "app/config.hpp"

#include "build_config.hpp"
#include "platform/executable.hpp"

namespace app {

Endpoints built_in_endpoints() {
  using namespace build_config;
  // Filled by position, so the order must match the members of Endpoints. They are all strings: a
  // swapped pair would compile and end up in the wrong field.
  return {kGameServerHost,     kFormerGameServerHost, kAuthConsoleUrl,     kAuthApiUrl,
          kMojangMetaUrl,      kMojangLibrariesUrl,   kMojangResourcesUrl, kForgeMavenUrl,
          kMavenCentralUrl,    kJavaApiUrl,           kUpdateEndpoint,     kUpdatePubkey,
          kDiscordClientId};
}

Config built_in_config() {
  Config c;
  c.os = platform::host_os();
  c.folders = platform::user_folders(c.os);
  c.endpoints = built_in_endpoints();
  c.product_name = build_config::kProductName;
  c.app_version = build_config::kAppVersion;
  c.executable = platform::running_executable().value_or(std::filesystem::path());
  return c;
}

}  // namespace app

namespace app {

bool set_endpoint(Endpoints& e, std::string_view name, std::string value) {
  // The pointers lead into e, so a match writes straight to the caller's object. An endpoint
  // without a row here can't be set by name.
  std::pair<std::string_view, std::string*> fields[] = {
      {"game_server_host", &e.game_server_host},
      {"former_game_server_host", &e.former_game_server_host},
      {"auth_console_url", &e.auth_console_url},
      {"auth_api_url", &e.auth_api_url},
      {"mojang_meta_url", &e.mojang_meta_url},
      {"mojang_libraries_url", &e.mojang_libraries_url},
      {"mojang_resources_url", &e.mojang_resources_url},
      {"forge_maven_url", &e.forge_maven_url},
      {"maven_central_url", &e.maven_central_url},
      {"java_api_url", &e.java_api_url},
      {"update_endpoint", &e.update_endpoint},
      {"update_pubkey", &e.update_pubkey},
      {"discord_client_id", &e.discord_client_id},
  };
  for (auto& [n, field] : fields) {
    if (n == name) {
      *field = std::move(value);
      return true;
    }
  }
  return false;
}

}  // namespace app
