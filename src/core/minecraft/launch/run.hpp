// What one launch carries from phase to phase: its inputs, the one HTTP client and what the phases prepared.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "app/shell_port.hpp"
#include "auth/session_record.hpp"
#include "json/strict.hpp"
#include "minecraft/files/fetch_batch.hpp"
#include "minecraft/launch/game_process.hpp"
#include "minecraft/files/libraries.hpp"
#include "minecraft/files/manifest.hpp"
#include "minecraft/files/modpack_sync.hpp"
#include "net/http.hpp"
#include "state/settings.hpp"

namespace minecraft {

struct ModpackFetch;

struct LaunchRun {
  app::ShellPort& shell;
  GameThreads& threads;
  const app::Config& config;
  state::LauncherSettings settings;
  auth::McSessionResponse session;
  std::filesystem::path game_dir;  // absolute
  FetchOptions fetch;

  std::filesystem::path java;
  std::optional<net::HttpClient> client;  // one for the whole run, with `fetch.connections` transfers at once
  ModpackManifest manifest;
  json::Doc version_record;

  // Prepared for the command line.
  std::filesystem::path agent_jar;
  ClassPath class_path;
  std::filesystem::path natives_dir;
  std::filesystem::path assets_dir;
  std::string asset_index_id = "1.7.10";

  std::optional<GameProcess> game;

  // The digests of mods/, under way from the launch's start until the modpack's look at the folder.
  std::unique_ptr<EarlyDigests> early_digests;

  // The modpack's downloads, under way in the background from the manifest on. Last: an unfinished launch waits
  // for it before the client goes.
  std::shared_ptr<ModpackFetch> modpack_fetch;

  void progress(std::string_view phase, std::uint8_t percent) const;
};

}  // namespace minecraft
