#include "minecraft/launch/version.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "minecraft/files/assets.hpp"
#include "minecraft/files/fetch_batch.hpp"
#include "minecraft/files/fetch.hpp"
#include "minecraft/launch/progress.hpp"
#include "minecraft/launch/tools.hpp"
#include "minecraft/files/lwjgl.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

namespace {

bool file_exists(const fs::path& p) {
  // The error_code overload does not throw: a path that cannot be examined counts as absent. Links
  // are followed, so a link to nothing is absent too.
  std::error_code ec;
  return fs::exists(p, ec);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::expected<void, std::string> create_dirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// Carries over the published size and SHA-1 only; the last field, the SHA-256, stays empty.
FileCheck check_of(const RemoteFile& f) { return {f.size, f.sha1, std::nullopt}; }

// GET a JSON document with the launch's client.
std::expected<json::Doc, std::string> get_json(net::HttpClient& client, const std::string& url,
                                               std::string_view request_error) {
  // Mojang's version list and a version record are well under 1 MiB each.
  auto r = client.send({.url = url, .max_body = 8 * net::kMiB});
  if (!r) return std::unexpected(fmt::format(fmt::runtime(request_error), r.error()));
  auto doc = json::parse_document(r->body);
  if (!doc) return std::unexpected(fmt::format("error decoding response body: {}", doc.error()));
  return doc;
}

// Takes two requests: the manifest lists every version with the URL of its own record, and the
// record is then fetched from that URL. Manifest entries of an unexpected shape are skipped, so
// one odd entry does not hide the version looked for.
std::expected<json::Doc, std::string> fetch_version_record(LaunchRun& run, const std::string& version) {
  auto manifest = get_json(*run.client, run.config.endpoints.mojang_meta_url + "/mc/game/version_manifest_v2.json",
                           "Mojang manifest error: {}");
  if (!manifest) return std::unexpected(manifest.error());
  // Points into manifest, which therefore has to stay alive until the second request has been
  // built.
  const json::Doc* url = nullptr;
  if (manifest->is_object() && manifest->contains("versions") && (*manifest)["versions"].is_array()) {
    for (const auto& v : (*manifest)["versions"]) {
      if (!v.is_object()) continue;
      auto id = v.find("id");
      auto u = v.find("url");
      if (id != v.end() && id->is_string() && id->get<std::string>() == version && u != v.end() && u->is_string()) {
        url = &*u;
        break;
      }
    }
  }
  if (!url) return std::unexpected(fmt::format("Версия {} не найдена у Mojang", version));
  return get_json(*run.client, url->get<std::string>(), "Mojang version json error: {}");
}

// Where a jar of the libraries folder lives; a path that would leave the folder is refused.
std::expected<fs::path, std::string> library_place(const fs::path& libraries, const RemoteFile& f) {
  auto place = platform::checked_join(libraries, f.path);
  if (!place) return std::unexpected(fmt::format("Некорректный путь библиотеки в описании версии: {}", place.error()));
  return *place;
}

// The files a step needs that are not on disk yet, one transfer per place.
struct MissingFiles {
  std::vector<FetchJob> jobs;
  std::set<fs::path> places;

  // A file already on disk is accepted by existence alone; the check applies to the download. The
  // set keeps two entries with the same place from becoming two transfers to one file, and the
  // first URL wins.
  void want(const fs::path& place, const std::string& url, const FileCheck& check) {
    if (!file_exists(place) && places.insert(place).second) jobs.push_back({url, place, check});
  }
};

}  // namespace

std::optional<json::Doc> read_stored_json(const fs::path& file) {
  auto text = platform::read_file(file);
  if (!text) return std::nullopt;
  auto doc = json::parse_document(*text);
  // Callers see a damaged file exactly as a missing one. A failed removal is ignored, since the
  // callers replace the file anyway.
  if (!doc) {
    std::error_code ec;
    fs::remove(file, ec);
    return std::nullopt;
  }
  return std::move(*doc);
}

std::string forge_library_url(const app::Endpoints& e, Repository repo, const std::string& maven_path) {
  switch (repo) {
    case Repository::ForgeMaven: return e.forge_maven_url + "/" + maven_path;
    case Repository::MojangLibraries: return e.mojang_libraries_url + "/" + maven_path;
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the enumerators.
    case Repository::MavenCentral: break;
  }
  return e.maven_central_url + "/" + maven_path;
}

std::expected<void, std::string> ensure_agent(LaunchRun& run) {
  const auto& entry = run.manifest.authlib_injector;
  auto place = platform::checked_join(run.game_dir, entry.path);
  if (!place) return std::unexpected(fmt::format("Некорректный путь authlib-injector в манифесте: {}", place.error()));
  // Set before any check, so the early returns for a jar already on disk leave it filled in as
  // well.
  run.agent_jar = *place;
  if (file_exists(*place)) {
    if (!entry.sha256) return {};
    // A digest that differs does not end the launch: control falls through to the download, which
    // replaces the jar.
    if (file_sha256(*place) == *entry.sha256) return {};
  }
  std::string url = authlib_url(run.manifest);
  // A javaagent runs with every right of the game: unverified code only from an authenticated host.
  if (!entry.sha256 && !starts_with(url, "https://"))
    return std::unexpected(fmt::format("authlib-injector без SHA-256 загружается только по https: {}", url));
  if (auto r = fetch_file(*run.client, url, *place, {.sha256 = entry.sha256}, {run.fetch.pause}); !r)
    return std::unexpected(r.error());
  return {};
}

std::expected<void, std::string> prepare_client(LaunchRun& run) {
  const std::string& v = run.manifest.minecraft_version;
  if (!is_plain_segment(v)) return std::unexpected(fmt::format("Некорректная версия Minecraft в манифесте: {}", v));
  fs::path version_dir = run.game_dir / "versions" / v;
  run.natives_dir = version_dir / "natives";
  run.assets_dir = run.game_dir / "assets";
  for (const auto& dir : {run.natives_dir, run.assets_dir / "indexes", run.assets_dir / "objects"})
    if (auto r = create_dirs(dir); !r) return r;

  fs::path record_path = version_dir / (v + ".json");
  if (auto stored = read_stored_json(record_path)) {
    run.version_record = std::move(*stored);
  } else {
    auto record = fetch_version_record(run, v);
    if (!record) return std::unexpected(record.error());
    if (auto r = create_dirs(version_dir); !r) return r;
    // Written whole or not at all, and not synced: a record a power cut tore is fetched again, never half-read.
    if (auto w = platform::write_file_atomic(record_path, json::dump_pretty(*record), 0644, platform::Durability::None);
        !w)
      return std::unexpected(w.error());
    run.version_record = std::move(*record);
  }

  // Every jar of the class path and the natives, each place checked first; the missing ones are fetched together.
  MissingFiles missing;
  fs::path client_jar = version_dir / (v + ".jar");
  if (!file_exists(client_jar)) {
    auto download = client_download(run.version_record);
    if (!download) return std::unexpected(std::string("Mojang client jar URL missing"));
    missing.want(client_jar, download->url, check_of(*download));
  }
  fs::path libraries = run.game_dir / "libraries";
  std::vector<fs::path> class_path_jars;
  for (const auto& row : forge_libraries()) {
    auto maven = maven_coords_to_path(row.coords);
    if (!maven) continue;
    RemoteFile f{*maven, forge_library_url(run.config.endpoints, row.repository, *maven), {}, {}};
    auto jar = library_place(libraries, f);
    if (!jar) return std::unexpected(jar.error());
    missing.want(*jar, f.url, check_of(f));
    class_path_jars.push_back(*jar);
  }
  auto plan = plan_libraries(run.version_record, run.config.os);
  for (const auto& art : plan.artifacts) {
    auto jar = library_place(libraries, art);
    if (!jar) return std::unexpected(jar.error());
    missing.want(*jar, art.url, check_of(art));
    class_path_jars.push_back(*jar);
  }
  std::vector<fs::path> native_jars;
  for (const auto& native : plan.natives) {
    auto jar = library_place(libraries, native);
    if (!jar) return std::unexpected(jar.error());
    missing.want(*jar, native.url, check_of(native));
    native_jars.push_back(*jar);
  }
  if (auto got = fetch_all(*run.client, missing.jobs, run.fetch); !got) return std::unexpected(got.error());
  for (const auto& jar : class_path_jars) run.class_path.add(jar);
  for (const auto& jar : native_jars)
    if (auto r = extract_natives(jar, run.natives_dir); !r) return r;
  run.class_path.add(client_jar);

  ensure_splash_jar(run.game_dir);
  if (file_exists(splash_jar_path(run.game_dir))) run.class_path.put_first(splash_jar_path(run.game_dir));
  {
    std::error_code ec;
    fs::remove(run.game_dir / "tools" / "lwjgl-macos-patch.jar", ec);
  }

  // The fixed display class matters only to macOS; elsewhere LWJGL stays as Mojang ships it.
  if (auto r = apply_lwjgl_macos_fix(run.config.os, run.game_dir, run.class_path.entries_mut()); !r) return r;
  return {};
}

std::expected<void, std::string> sync_assets(LaunchRun& run) {
  auto ref = asset_index_ref(run.version_record);
  if (!is_plain_segment(ref.id))
    return std::unexpected(fmt::format("Некорректный идентификатор индекса ассетов: {}", ref.id));
  run.asset_index_id = ref.id;
  fs::path index_path = run.assets_dir / "indexes" / (ref.id + ".json");
  fs::path objects = run.assets_dir / "objects";
  // An empty store holds none of them: a first installation looks up none of its thousands of objects.
  std::error_code unlisted;
  const bool stored = fs::directory_iterator(objects, unlisted) != fs::directory_iterator();
  auto present = [&](const AssetObject& o) { return stored && file_exists(asset_object_path(objects, o)); };

  auto index = read_stored_json(index_path);
  std::optional<std::vector<AssetObject>> wanted;
  if (index) wanted = wanted_assets(*index, present);
  if (!wanted && ref.download) {
    // Missing, torn or without objects: fetched once more instead of leaving the game without sounds for good.
    std::error_code ec;
    fs::remove(index_path, ec);
    if (auto r = fetch_file(*run.client, ref.download->url, index_path, check_of(*ref.download), {run.fetch.pause}); !r)
      return std::unexpected(r.error());
    if ((index = read_stored_json(index_path))) wanted = wanted_assets(*index, present);
  }
  if (!wanted) return {};
  index.reset();  // thousands of objects: freed now, while the modpack's transfers run, not after the last asset

  const std::size_t n = wanted->size();
  const auto job_at = [&](std::size_t i) {
    return asset_fetch_job(run.config.endpoints.mojang_resources_url, objects, (*wanted)[i]);
  };
  // Counted as the objects finish: the i-th report goes out once i objects are done, as when they came one by one.
  if (n > 0) run.progress(fmt::format("Загрузка ресурсов игры ({}/{})...", 1, n), asset_percent(0, n));
  AssetStoreWatch store;
  FetchRules rules;
  rules.failure_ends = false;  // an object that fails is fetched again by the next launch
  rules.on_done = [&](std::size_t, const std::expected<void, std::string>& got, std::size_t finished) {
    store.record(got ? std::string() : got.error());
    if (store.gave_up()) return false;  // the store is unreachable: the next launch fetches the rest
    if (finished % 25 == 0 && finished < n)
      run.progress(fmt::format("Загрузка ресурсов игры ({}/{})...", finished + 1, n), asset_percent(finished, n));
    return true;
  };
  (void)fetch_all(*run.client, n, job_at, run.fetch, rules);
  return {};
}

// Loads the whole jar into memory, opens it as a ZIP and writes each remaining entry under its
// last path component. Two entries with the same last component share one target, so the first one
// wins.
std::expected<void, std::string> extract_natives(const fs::path& jar, const fs::path& folder) {
  auto bytes = platform::read_file(jar);
  if (!bytes) return std::unexpected(fmt::format("Read native jar failed: {}", bytes.error()));
  zip_error_t err;
  zip_error_init(&err);
  // The 0 leaves the buffer with the caller: libzip reads from bytes directly, so bytes must
  // outlive z.
  zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &err);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (!z) {
    std::string why = zip_error_strerror(&err);
    // zip_open_from_source takes over the source only when it succeeds; after a failure it still
    // has to be freed here. The error text was copied before zip_error_fini releases it.
    if (src) zip_source_free(src);
    zip_error_fini(&err);
    return std::unexpected(fmt::format("Open native jar failed: {}", why));
  }
  auto fail = [&](std::string text) {
    // Closes the archive without writing anything back, and releases the source with it.
    zip_discard(z);
    return std::unexpected(std::move(text));
  };
  zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return fail(fmt::format("Native zip entry error: {}", zip_strerror(z)));
    std::string_view name = st.name;
    if (name.size() > 8 && starts_with(name, "META-INF/")) continue;
    if (name.empty() || name.back() == '/') continue;
    auto slash = name.find_last_of('/');
    std::string leaf(slash == std::string_view::npos ? name : name.substr(slash + 1));
    // The leaf is joined to folder, so names that mean a folder or hold a backslash are skipped;
    // what remains lies directly inside it.
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('\\') != std::string::npos) continue;
    fs::path target = folder / leaf;
    // file_exists follows links and reports a dangling one as absent, so links are tested
    // separately.
    if (file_exists(target) || fs::is_symlink(fs::symlink_status(target))) continue;
    // Never through a link someone left in the folder: the file is created here or not at all.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(fmt::format("Create native file error: {}", platform::errno_text(errno)));
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    bool ok = f != nullptr;
    std::string why = f ? "" : zip_strerror(z);
    char buf[65536];
    while (ok) {
      zip_int64_t n = zip_fread(f, buf, sizeof buf);
      if (n < 0) {
        ok = false;
        why = zip_file_strerror(f);
        break;
      }
      if (n == 0) break;
      // A short write counts as a failure, not as something to continue.
      if (::write(fd, buf, static_cast<std::size_t>(n)) != n) {
        ok = false;
        why = platform::errno_text(errno);
      }
    }
    // Both the entry and the descriptor are closed before fail can discard the archive they belong
    // to.
    if (f) zip_fclose(f);
    ::close(fd);
    if (!ok) return fail(fmt::format("Extract native file error: {}", why));
  }
  zip_discard(z);
  return {};
}

}  // namespace minecraft
