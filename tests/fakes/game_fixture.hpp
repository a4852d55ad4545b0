// A realistic set of game files, generated at test time and served by an HttpFake: the modpack manifest and its
// files, Mojang's version manifest, version record, client jar, libraries, natives and assets, the Forge table's
// jars, and a fake `java` that records its arguments and prints scripted output.
//
//   testing_support::HttpFake fake;
//   testing_support::GameFixture fx(fake);           // routes registered
//   fx.apply(config.endpoints);                      // or fx.endpoint_flags() for launcher-cmd
//   settings.mc_auth_url = fx.mc_auth_url();         // ends in "//" to exercise the trimming
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/config.hpp"
#include "fakes/http_fake.hpp"

namespace testing_support {

// The progress a launch reports when nothing has to be fetched, in order.
inline const std::vector<std::pair<std::string, int>> kQuietLaunchProgress = {
    {"Проверка Java 8...", 5},
    {"Загрузка манифеста сборки...", 28},
    {"Проверка authlib-injector...", 34},
    {"Проверка Minecraft 1.7.10 и библиотек...", 42},
    {"Проверка ассетов Minecraft 1.7.10...", 60},
    {"Синхронизация модов и конфигов...", 78},
    {"Запуск Varnholt Brightmoor #1...", 98},
    {"Игра запущена", 100}};

struct GameFixture {
  explicit GameFixture(HttpFake& fake, std::size_t asset_objects = 60);

  std::string mc_auth_url() const;  // base + "//"
  void apply(app::Endpoints& e) const;
  std::vector<std::string> endpoint_flags() const;  // "--endpoint", "name=value", ...

  // The manifest served at /api/launcher/manifest; change `manifest` and call serve_manifest() again.
  void serve_manifest();
  void serve_manifest_status(int status, std::string body = {});

  // Modpack files by manifest path, with their SHA-256 (the bytes the fake serves).
  std::map<std::string, std::string> modpack_files;
  std::string manifest;  // JSON text
  std::string agent_jar;
  std::string lwjgl_jar;
  std::size_t asset_objects = 0;
  std::string token = "test-access-token-123";
  std::string uuid = "8667ba71b85a4004af54457a9734eed7";

  // The launch_game argument for this fixture.
  std::string session_json() const;

  // Paths of the Mojang files a complete first launch writes, relative to the game folder.
  std::vector<std::string> mojang_files;

  HttpFake& fake;
};

// A fake `java` at game_dir/runtime/jre8/fake-jre/bin/java (a Python script): it writes `fake-java-argv.json`
// (its arguments and working folder) into its working folder, prints on stdout "line one\r\n", "Привет\n", the
// session line of the old client with the token, a line with invalid bytes and "tail" without a line feed, and on
// stderr "err one\n" and bytes that are not UTF-8; then sleeps FAKE_JAVA_SLEEP seconds (default 0.3) and exits
// with FAKE_JAVA_EXIT (default 0) after writing `fake-java-pid-seen.json` ({"pid", "game_pid_file"}), or kills itself with SIGTERM when that is "TERM".
std::filesystem::path install_fake_java(const std::filesystem::path& game_dir);

// A ZIP archive with these entries (a name ending in "/" is a folder).
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace testing_support
