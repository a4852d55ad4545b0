#include "minecraft/files/repair.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "minecraft/files/assets.hpp"
#include "minecraft/launch/fetch.hpp"
#include "minecraft/launch/guard.hpp"
#include "minecraft/files/libraries.hpp"
#include "minecraft/files/modpack_sync.hpp"
#include "minecraft/options/option_files.hpp"
#include "minecraft/files/optional_mods.hpp"
#include "minecraft/files/version.hpp"
#include "net/http.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

namespace {

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

FileCheck check_of(const RemoteFile& f) { return {f.size, f.sha1, std::nullopt}; }

// A file Mojang publishes a digest or size for: fetched again when it is on disk and differs.
// Answers false when the fetch failed (the next launch fetches a missing file anyway).
// Empty when the file is fine or was fetched again; else the download's error text.
std::string reverify(net::HttpClient& client, const fs::path& place, const std::string& url, const FileCheck& check) {
  if (!check.sha1 && !check.size) return {};
  if (!file_exists(place) || matches_published(place, check)) return {};
  std::error_code ec;
  fs::remove(place, ec);
  auto got = fetch_file(client, url, place, check);
  return got ? std::string() : got.error();
}

void verify_mojang_files(net::HttpClient& client, const app::Config& config, const fs::path& game_dir,
                         const std::string& version) {
  if (!is_plain_segment(version)) return;
  fs::path version_dir = game_dir / "versions" / version;
  auto record = read_stored_json(version_dir / (version + ".json"));
  if (!record) return;  // missing or damaged (then removed): the next launch fetches it
  if (auto client_jar = client_download(*record))
    reverify(client, version_dir / (version + ".jar"), client_jar->url, check_of(*client_jar));
  auto plan = plan_libraries(*record, config.os);
  for (const auto* list : {&plan.artifacts, &plan.natives})
    for (const auto& f : *list)
      if (auto place = platform::checked_join(game_dir / "libraries", f.path))
        reverify(client, *place, f.url, check_of(f));

  auto ref = asset_index_ref(*record);
  if (!is_plain_segment(ref.id)) return;
  fs::path index_path = game_dir / "assets" / "indexes" / (ref.id + ".json");
  if (ref.download) reverify(client, index_path, ref.download->url, check_of(*ref.download));
  auto index = read_stored_json(index_path);
  if (!index) return;
  auto objects = all_assets(*index);
  if (!objects) return;
  AssetStoreWatch store;
  for (const auto& o : *objects) {
    fs::path place = asset_object_path(game_dir / "assets" / "objects", o);
    std::string url = fmt::format("{}/{}/{}", config.endpoints.mojang_resources_url, o.hash.substr(0, 2), o.hash);
    store.record(reverify(client, place, url, {o.size, o.hash, std::nullopt}));
    if (store.gave_up()) break;
  }
}

}  // namespace

std::string repair_report_json(const RepairReport& r) {
  json::Doc d = json::Doc::object();
  d["checked"] = r.checked;
  d["repaired"] = r.repaired;
  d["removed"] = r.removed;
  return json::dump_compact(d);
}

std::expected<RepairReport, std::string> repair_client_files(const app::Config& config,
                                                             const state::LauncherSettings& settings) {
  std::error_code ec;
  if (settings.game_dir.empty()) return std::unexpected(std::string("Не удалось создать папку игры: пустой путь"));
  auto folder = state::game_folder(settings);
  if (!folder) return std::unexpected(folder.error());
  const fs::path game_dir = std::move(*folder);
  auto guard = FolderGuard::try_acquire(game_dir);
  if (!guard) return std::unexpected(std::string(kFolderBusy));

  fs::create_directories(game_dir / "mods", ec);
  if (ec) return std::unexpected(fmt::format("Не удалось создать папку игры: {}", ec.message()));
  fs::remove(game_dir / "tools" / "lwjgl-2.9.1-macos.jar", ec);
  fs::remove(game_dir / "tools" / "varnholt-splash.jar", ec);

  net::ClientOptions options;
  options.timeout = std::chrono::seconds(120);
  auto client = net::HttpClient::create(options);
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  auto manifest = fetch_manifest(*client, settings.mc_auth_url, ManifestCaller::Repair);
  if (!manifest) return std::unexpected(manifest.error());

  auto ids = selected_optional_mods(*manifest, settings.enabled_optional_mods);
  auto plan = plan_sync(*manifest, ids, look_at_disk(game_dir, *manifest, ids));
  auto synced = run_sync_plan(*client, *manifest, plan, game_dir, {});
  if (!synced) return std::unexpected(synced.error());
  disable_mod_update_checks(game_dir);
  verify_mojang_files(*client, config, game_dir, manifest->minecraft_version);
  return RepairReport{plan.selected, synced->fetched, synced->removed};
}

std::expected<std::vector<OptionalModEntry>, std::string> fetch_optional_mods(std::string_view mc_auth_url) {
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(15);
  auto client = net::HttpClient::create(options);
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  auto manifest = fetch_manifest(*client, mc_auth_url, ManifestCaller::OptionalMods);
  if (!manifest) return std::unexpected(manifest.error());
  return std::move(manifest->optional_mods);
}

}  // namespace minecraft
