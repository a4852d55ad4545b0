/*
 * Repairs a game folder in two stages under one claim on it. The modpack stage fetches the
 * manifest, plans against the disk and carries the plan out, and a failure there ends the repair
 * with its text. The stage for Mojang's files then works from the version record already stored on
 * disk, and its failures go unreported. The optional-mods listing needs only the manifest and no
 * folder.
 */
#include "minecraft/files/repair.hpp"

#include <chrono>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "minecraft/files/assets.hpp"
#include "minecraft/files/fetch_batch.hpp"
#include "minecraft/files/fetch.hpp"
#include "minecraft/launch/guard.hpp"
#include "minecraft/files/libraries.hpp"
#include "minecraft/files/modpack_sync.hpp"
#include "minecraft/options/option_files.hpp"
#include "minecraft/files/optional_mods.hpp"
#include "minecraft/files/parallel.hpp"
#include "minecraft/launch/version.hpp"
#include "net/http.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

namespace {

// A failed lookup counts as absent, so damaged_files leaves such a file alone.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

FileCheck check_of(const RemoteFile& f) { return {f.size, f.sha1, std::nullopt}; }

// The files on disk that differ from what Mojang publishes (a digest or a size), hashed over a few threads. Each
// is removed, so the next launch fetches it even when this repair cannot; missing files are the launch's to fetch.
std::vector<FetchJob> damaged_files(std::vector<FetchJob> published) {
  std::set<fs::path> seen;
  // An entry with neither digest nor size cannot be judged and is dropped before its path enters
  // the set, so a later checkable entry for the same path still counts. Each path stays once, so
  // no file is queued twice.
  std::erase_if(published, [&](const FetchJob& f) {
    return (!f.check.sha1 && !f.check.size) || !seen.insert(f.dest).second;
  });
  // One char per file, since threads write neighbouring elements at once; the packed bits of a
  // bool vector would race.
  std::vector<char> damaged(published.size(), 0);
  for_each_parallel(published.size(), hash_workers(), [&](std::size_t i) {
    damaged[i] = file_exists(published[i].dest) && !matches_published(published[i].dest, published[i].check);
    return true;
  });
  std::vector<FetchJob> out;
  for (std::size_t i = 0; i < published.size(); ++i) {
    if (!damaged[i]) continue;
    std::error_code ec;
    // A failed removal is ignored and the file is still queued.
    fs::remove(published[i].dest, ec);
    out.push_back(std::move(published[i]));
  }
  return out;
}

void verify_mojang_files(net::HttpClient& client, const FetchOptions& options, const app::Config& config,
                         const fs::path& game_dir, const std::string& version) {
  // The version comes from the manifest and becomes a folder and file name, so it is checked
  // before a path is built.
  if (!is_plain_segment(version)) return;
  fs::path version_dir = game_dir / "versions" / version;
  auto record = read_stored_json(version_dir / (version + ".json"));
  if (!record) return;  // missing or damaged (then removed): the next launch fetches it
  std::vector<FetchJob> published;
  if (auto client_jar = client_download(*record))
    published.push_back({client_jar->url, version_dir / (version + ".jar"), check_of(*client_jar)});
  auto plan = plan_libraries(*record, config.os);
  for (const auto* list : {&plan.artifacts, &plan.natives})
    for (const auto& f : *list)
      if (auto place = platform::checked_join(game_dir / "libraries", f.path))
        published.push_back({f.url, *place, check_of(f)});
  FetchRules quiet;
  quiet.failure_ends = false;  // what cannot be fetched now, the next launch fetches
  (void)fetch_all(client, damaged_files(std::move(published)), options, quiet);

  auto ref = asset_index_ref(*record);
  if (!is_plain_segment(ref.id)) return;
  fs::path index_path = game_dir / "assets" / "indexes" / (ref.id + ".json");
  // The index is mended before it is read, because the list of asset files comes from it.
  if (ref.download) {
    auto index_file = damaged_files({{ref.download->url, index_path, check_of(*ref.download)}});
    (void)fetch_all(client, index_file, options, quiet);
  }
  auto index = read_stored_json(index_path);
  if (!index) return;
  auto objects = all_assets(*index);
  if (!objects) return;
  std::vector<FetchJob> assets;
  assets.reserve(objects->size());
  for (const auto& o : *objects)
    assets.push_back(asset_fetch_job(config.endpoints.mojang_resources_url, game_dir / "assets" / "objects", o));
  AssetStoreWatch store;
  FetchRules rules = quiet;
  rules.on_done = [&](std::size_t, const std::expected<void, std::string>& got, std::size_t) {
    // An empty text records a success, anything else the error.
    store.record(got ? std::string() : got.error());
    return !store.gave_up();  // the store is unreachable: the rest wait for the next repair
  };
  (void)fetch_all(client, damaged_files(std::move(assets)), options, rules);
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
                                                             const state::LauncherSettings& settings,
                                                             const FetchOptions& fetch) {
  std::error_code ec;
  // The claim is held until the function returns, and game_dir refers into it.
  auto claim = claim_game_folder(settings);
  if (!claim) return std::unexpected(claim.error());
  const fs::path& game_dir = claim->dir;

  // Missing parents are created too, so this also makes the game folder itself.
  fs::create_directories(game_dir / "mods", ec);
  if (ec) return std::unexpected(fmt::format("Не удалось создать папку игры: {}", ec.message()));
  fs::remove(game_dir / "tools" / "lwjgl-2.9.1-macos.jar", ec);
  fs::remove(game_dir / "tools" / "varnholt-splash.jar", ec);

  net::ClientOptions options;
  options.timeout = std::chrono::seconds(120);
  options.parallel_transfers = fetch.connections;
  auto client = net::HttpClient::create(options);
  if (!client) return std::unexpected(fmt::format("HTTP client error: {}", client.error()));
  auto manifest = fetch_manifest(*client, settings.mc_auth_url, ManifestCaller::Repair);
  if (!manifest) return std::unexpected(manifest.error());

  auto ids = selected_optional_mods(*manifest, settings.enabled_optional_mods);
  // The same ids must go to both calls: a selected file whose digest was not taken looks missing
  // and would be fetched again.
  auto plan = plan_sync(*manifest, ids, look_at_disk(game_dir, *manifest, ids));
  // The plan holds pointers into the manifest, so the manifest must stay in place until this
  // returns.
  auto synced = run_sync_plan(*client, fetch, *manifest, plan, game_dir, {});
  if (!synced) return std::unexpected(synced.error());
  disable_mod_update_checks(game_dir);
  verify_mojang_files(*client, fetch, config, game_dir, manifest->minecraft_version);
  // With 120 selected files, 3 of them fetched and 2 stale ones deleted, the report holds 120, 3
  // and 2.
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
