/*
 * Brings a game folder in line with the modpack manifest and fills in the profile's default
 * settings. The sync runs in stages: the disk is looked at (digests of the selected files, names
 * in mods/ and shaderpacks/), a plan is computed from that view without touching the disk, then
 * the plan's files are fetched and its stale entries unlinked. Hashing of mods/ can start early on
 * a thread of its own, and its digests then spare the look at the disk that work. Plans point into
 * the manifest they were made from, so it must outlive them unchanged. Default settings are
 * written in two steps around the fetch, chosen by what the plan brings.
 */
#include "minecraft/files/modpack_sync.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "minecraft/files/fetch.hpp"
#include "minecraft/options/option_files.hpp"
#include "minecraft/files/optional_mods.hpp"
#include "minecraft/files/parallel.hpp"
#include "minecraft/options/servers_dat.hpp"
#include "platform/fs.hpp"

namespace minecraft {

namespace fs = std::filesystem;

namespace {

// substr cuts at the end of `s`, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The entries of a folder with their own types (a link is not followed), as the listing gives them: no look-up
// per name unless the file system leaves the type out.
using Entries = std::vector<std::pair<std::string, fs::file_type>>;
// None means the folder could not be opened, which callers keep apart from an empty list.
std::optional<Entries> list_entries(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  Entries out;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    fs::file_type type = fs::file_type::unknown;
    switch (e->d_type) {
      case DT_REG: type = fs::file_type::regular; break;
      case DT_DIR: type = fs::file_type::directory; break;
      case DT_LNK: type = fs::file_type::symlink; break;
      default: {
        // Reached when the listing gives no type, and also for sockets, pipes and devices.
        // symlink_status looks at the link itself, in keeping with the other cases. A failed
        // look-up, such as a name deleted meanwhile, becomes `none`, which list_files leaves out.
        std::error_code ec;
        type = fs::symlink_status(dir / name, ec).type();
        if (ec) type = fs::file_type::none;
      }
    }
    out.emplace_back(name, type);
  }
  ::closedir(d);
  return out;
}

// Everything but folders, links included, because these names become candidates for removal and
// unlink can take a link away. None is passed on for a folder that cannot be opened, so plan_sync
// removes nothing there.
std::optional<std::vector<std::string>> list_files(const fs::path& dir) {
  auto entries = list_entries(dir);
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  for (auto& [name, type] : *entries)
    if (type != fs::file_type::directory && type != fs::file_type::none) names.push_back(std::move(name));
  return names;
}

bool manifest_names_shaders(const ModpackManifest& m) {
  for (const auto& f : m.files)
    if (has_usable_path(f) && names_shader(f)) return true;
  return false;
}

// A selected file under shaderpacks/ stays whatever its category says; otherwise a pack filed as a mod would be
// fetched and then deleted at every launch.
bool keeps_as_shader(const ManifestFile& f) { return is_kept_shader(f) || starts_with(f.path, "shaderpacks/"); }

// Follows links: a link whose target is gone counts as missing, and so does a path that cannot be
// looked up.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

// The order of this list matters: the 1-based position in it becomes PlannedFile::index, the
// number shown as progress. The pointers lead into `m`.
std::vector<const ManifestFile*> planned_selection(const ModpackManifest& m, const std::vector<std::string>& ids) {
  return selected_files(m, ids);
}

// The thread is started in the constructor's body, when all members it uses through `this` already
// exist. The object must stay at its address until the thread is joined.
EarlyDigests::EarlyDigests(const fs::path& game_dir) {
  thread_ = std::thread([this, mods = game_dir / "mods"] {
    std::vector<fs::path> files;
    // Only regular files: a link or a special file is left to the look at the selected files.
    for (const auto& [name, type] : list_entries(mods).value_or(Entries{}))
      if (type == fs::file_type::regular) files.push_back(mods / name);
    // One slot per file, so the workers write side by side without a lock; the shared map is
    // filled afterwards by this thread alone. A file that could not be read, or was not reached
    // before a stop, leaves its slot empty and gets no entry.
    std::vector<std::optional<std::string>> digests(files.size());
    for_each_parallel(files.size(), hash_workers(), [&](std::size_t i) {
      if (stop_.load(std::memory_order_relaxed)) return false;
      digests[i] = file_sha256(files[i]);
      return true;
    });
    digests_.reserve(files.size());
    // The key is the path's exact text. look_at_disk searches by the text of file_place, so an
    // entry is found only when both were given the game folder in the same spelling; otherwise the
    // file is simply hashed again.
    for (std::size_t i = 0; i < files.size(); ++i)
      if (digests[i]) digests_.emplace(files[i].native(), std::move(*digests[i]));
  });
}

// The flag is set before the join, so that the wait lasts only for the files being hashed at that
// moment, not for the rest of the folder.
EarlyDigests::~EarlyDigests() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// The join is what makes reading `digests_` correct: until then the thread may still be filling
// it. A second call finds nothing to join and returns the same map.
const FileDigests& EarlyDigests::wait() {
  if (thread_.joinable()) thread_.join();
  return digests_;
}

// Digests in `known` are taken as they are, without another look at the file, so they must
// describe the files' present contents. With nullptr every selected file counts as still to hash.
DiskView look_at_disk(const fs::path& game_dir, const ModpackManifest& m, const std::vector<std::string>& ids,
                      const FileDigests* known) {
  DiskView view;
  const auto selection = planned_selection(m, ids);
  std::vector<std::optional<std::string>> digests(selection.size());
  std::vector<std::pair<std::size_t, fs::path>> unknown;  // the selected files still to hash, and their places
  for (std::size_t i = 0; i < selection.size(); ++i) {
    auto place = file_place(game_dir, *selection[i]);
    if (!place) continue;
    if (known) {
      if (auto d = known->find(place->native()); d != known->end()) {
        digests[i] = d->second;
        continue;
      }
    }
    unknown.emplace_back(i, std::move(*place));
  }
  // A first installation holds none of them: when every folder they go in is empty or missing, no helper
  // threads are started to find that out.
  std::set<fs::path> folders;
  for (const auto& u : unknown) folders.insert(u.second.parent_path());
  // With an error code, opening a missing or unreadable folder yields the end iterator, so such a
  // folder counts as empty here. Any entry at all, even an unrelated one, is enough to start the
  // hashing.
  const bool any_on_disk = std::ranges::any_of(folders, [](const fs::path& dir) {
    std::error_code ec;
    return fs::directory_iterator(dir, ec) != fs::directory_iterator();
  });
  if (any_on_disk) {
    for_each_parallel(unknown.size(), hash_workers(), [&](std::size_t k) {
      // Each k has its own selection index, so no two workers share a slot. A file that is not
      // there yields none, and the plan will then fetch it.
      digests[unknown[k].first] = file_sha256(unknown[k].second);
      return true;
    });
  }
  // From here on digests go by the manifest's relative path, not by the place on disk as in
  // `known`, since plan_sync knows no game folder.
  for (std::size_t i = 0; i < selection.size(); ++i)
    if (digests[i]) view.digests[selection[i]->path] = std::move(*digests[i]);
  view.mods_entries = list_files(game_dir / "mods");
  if (manifest_names_shaders(m)) view.shaderpack_entries = list_files(game_dir / "shaderpacks");
  return view;
}

// Decides only from its arguments. Each selected file goes into exactly one of `keep` and `fetch`;
// `remove` holds paths relative to the game folder.
SyncPlan plan_sync(const ModpackManifest& m, const std::vector<std::string>& ids, const DiskView& disk) {
  SyncPlan plan;
  auto selection = planned_selection(m, ids);
  plan.selected = selection.size();
  std::set<std::string, std::less<>> kept_mods, kept_shaders, manifest_shaders;
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const ManifestFile& f = *selection[i];
    if (is_mod_file(f)) kept_mods.emplace(file_name(f));
    if (keeps_as_shader(f)) kept_shaders.emplace(file_name(f));
    auto on_disk = disk.digests.find(f.path);
    // The index is fixed before the split, so it still counts among all selected files. With three
    // selected and the second already correct, `fetch` holds the indexes 1 and 3.
    PlannedFile pf{&f, i + 1};
    // Digests are compared as text, so one in upper case would never match. No digest at all, for
    // a missing or unreadable file, also leads to a fetch.
    if (on_disk != disk.digests.end() && on_disk->second == f.sha256) plan.keep.push_back(pf);
    else plan.fetch.push_back(pf);
  }
  if (disk.mods_entries) {
    // Here a jar goes even when the manifest has never named it, such as one the player added. The
    // extension is compared exactly: "a.jar" is a candidate, while "a.jar.disabled" and "a.JAR"
    // stay.
    for (const auto& name : *disk.mods_entries)
      if (fs::path(name).extension() == ".jar" && !kept_mods.contains(name)) plan.remove.push_back("mods/" + name);
  }
  // Taken from the whole manifest, not the selection, so that the player's own packs survive. If
  // the manifest names A and B, only A is selected and the folder holds A, B and C, then B alone
  // is removed.
  for (const auto& f : m.files)
    if (has_usable_path(f) && names_shader(f)) manifest_shaders.emplace(file_name(f));
  if (!manifest_shaders.empty() && disk.shaderpack_entries) {
    for (const auto& name : *disk.shaderpack_entries)
      if (manifest_shaders.contains(name) && !kept_shaders.contains(name)) plan.remove.push_back("shaderpacks/" + name);
  }
  return plan;
}

std::expected<SyncOutcome, std::string> run_sync_plan(net::HttpClient& client, const FetchOptions& options,
                                                      const ModpackManifest& m, const SyncPlan& plan,
                                                      const fs::path& game_dir,
                                                      const std::function<void(std::size_t, std::size_t)>& count) {
  // Removal comes after the fetch and only when it succeeded: a failed download leaves the old
  // jars where they were.
  auto out = fetch_sync_plan(client, options, m, plan, game_dir, count);
  if (out) remove_stale_entries(plan, game_dir, *out);
  return out;
}

std::expected<SyncOutcome, std::string> fetch_sync_plan(net::HttpClient& client, const FetchOptions& options,
                                                        const ModpackManifest& m, const SyncPlan& plan,
                                                        const fs::path& game_dir,
                                                        const std::function<void(std::size_t, std::size_t)>& count) {
  SyncOutcome out;
  // Made as each one's turn comes, so the first transfer starts at once. The plan holds selected files only,
  // and every selected file has a usable path.
  const auto job_at = [&](std::size_t i) {
    // The reference leads into the manifest the plan was made from, which has to be `m` itself or
    // still be alive beside it.
    const ManifestFile& f = *plan.fetch[i].file;
    // Checked while it streams in: a file whose digest differs never takes the place of the old one.
    return FetchJob{file_url(m, f), file_place(game_dir, f).value(), {.sha256 = f.sha256}};
  };
  const std::size_t n = plan.fetch.size();
  // The counts are 1-based among the selected files.
  if (count && n > 0) count(plan.fetch[0].index, plan.selected);
  FetchRules rules;
  // Goes by how many files have finished, not by which one, so the number shown never falls back
  // when transfers end out of order. With indexes 1 and 3 of 3 to fetch, it shows 1 of 3 at the
  // start and 3 of 3 after the first finish; the last finish has no next entry, hence the bound.
  // fetch_all makes these calls one at a time.
  rules.on_done = [&](std::size_t, const std::expected<void, std::string>&, std::size_t finished) {
    if (count && finished < n) count(plan.fetch[finished].index, plan.selected);
    return true;
  };
  auto fetched = fetch_all(client, n, job_at, options, rules);
  // Under the default rules one failed file ends the batch with its text. A stop through `options`
  // is no error, so `fetched` may then be smaller than `n`.
  if (!fetched) return std::unexpected(fetched.error());
  out.fetched = *fetched;
  return out;
}

// An entry that cannot be removed is passed over and not counted, so one stubborn file does not
// fail the launch.
void remove_stale_entries(const SyncPlan& plan, const fs::path& game_dir, SyncOutcome& out) {
  for (const auto& rel : plan.remove) {
    // unlink: a link is removed itself, a folder never.
    if (::unlink((game_dir / rel).c_str()) == 0) ++out.removed;
  }
}

// Each session value replaces the manifest's on its own, so a session host may be paired with the
// manifest's port. The game's standard port is left out of the address: 25565 gives just the host,
// 25570 gives "host:25570".
ServerEntry server_entry(const ModpackManifest& m, const std::optional<std::string>& session_host,
                         const std::optional<std::uint16_t>& session_port,
                         const std::optional<std::string>& session_name) {
  ServerEntry e;
  e.host = session_host.value_or(m.server_host);
  e.port = session_port.value_or(m.server_port);
  e.address = e.port == 25565 ? e.host : fmt::format("{}:{}", e.host, e.port);
  e.name = session_name.value_or("Varnholt Brightmoor #1");
  return e;
}

// Holds no "key_" line, which is why write_profile_defaults goes on to merge the key bindings into
// a new file.
std::string default_options_txt() {
  return "lang:ru_RU\n"
         "forceUnicodeFont:false\n"
         "resourcePacks:[\"ZurOvider-Faithful-x32-1.7.10.zip\"]\n"
         "renderDistance:10\n"
         "maxFps:260\n"
         "enableVsync:false\n"
         "mipmapLevels:0\n"
         "useVbo:true\n"
         "fboEnable:true\n"
         "guiScale:0\n"
         "gamma:0.5\n"
         "soundCategory_master:0.8\n"
         "soundCategory_music:0.2\n"
         "soundCategory_ambient:0.6\n"
         "autoJump:false\n";
}

std::string default_optionsof_txt() {
  return "ofFastMath:true\n"
         "ofFastRender:false\n"
         "ofSmoothFps:false\n"
         "ofSmoothWorld:true\n"
         "ofChunkLoading:0\n"
         "ofAnimatedTerrain:false\n"
         "ofAaLevel:0\n"
         "ofAfLevel:1\n";
}

// Every name starts with "key_", the mark by which write_profile_defaults recognises a file that
// already has bindings. The list is built on first use and shared by reference after that.
const std::vector<std::pair<std::string, std::string>>& default_key_bindings() {
  static const std::vector<std::pair<std::string, std::string>> kBindings{
      {"key_key.sprint", "29"},
      {"key_of.key.zoom", "46"},
      {"key_Boost Key", "41"},
      {"key_Mode Switch Key", "50"},
      {"key_Side Inventory Key", "24"},
      {"key_Hub Expand Key", "45"},
      {"key_Gravi Fly Key", "33"},
      {"key_Gravi Display Hud", "23"},
      {"key_Change Wand Focus", "47"},
      {"key_Misc Wand Toggle", "34"},
      {"key_Activate Hover Harness", "35"},
      {"key_Automagy.key.focusCrafting", "27"},
      {"key_Baubles Inventory", "37"},
      {"key_key.journeymap.map_toggle", "36"},
      {"key_key.journeymap.create_waypoint", "48"},
      {"key_key.journeymap.minimap_type", "26"},
      {"key_key.journeymap.minimap_preset", "43"},
      {"key_invtweaks.key.sort", "19"},
      {"key_Переключить планер", "11"},
      {"key_Очки откровения", "40"},
      {"key_railcraft.keybind.loco.mode", "39"},
      {"key_schematica.key.load", "181"},
      {"key_schematica.key.save", "55"},
      {"key_schematica.key.control", "74"},
  };
  return kBindings;
}

// Meant to be called once per step with the same plan, since the plan decides which step writes
// what. Failed writes are dropped: defaults are no reason to stop a launch.
void write_profile_defaults(const fs::path& game_dir, const ServerEntry& server, const SyncPlan& plan,
                            DefaultsStep step) {
  const auto server_list = [&] {
    fs::path servers = game_dir / "servers.dat";
    // An existing list is rewritten only if it contains the text searched for below; one that
    // cannot be read is left alone.
    bool write_servers = !file_exists(servers);
    if (!write_servers) {
      auto bytes = platform::read_file(servers);
      write_servers = bytes && bytes->find("Varnholt Brightmoor 1.7.10") != std::string::npos;
    }
    if (write_servers) (void)write_default_servers_dat(servers, server.name, server.address);
  };
  const auto update_checks = [&] { disable_mod_update_checks(game_dir); };
  // Only the start of a line counts, so "lang:key_x" is no binding. After a final newline `start`
  // equals the size, where substr still gives an empty text and the loop then ends.
  const auto has_binding = [](std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      if (starts_with(text.substr(start), "key_")) return true;
      auto nl = text.find('\n', start);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return false;
  };
  const auto options_txt = [&] {
    fs::path options = game_dir / "options.txt";
    if (file_exists(options)) {
      // A single "key_" line is enough to leave the file untouched, so bindings the player has set
      // or removed are not brought back.
      if (!has_binding(platform::read_file(options).value_or("")))
        (void)merge_kv_file(options, ':', default_key_bindings());
      return;
    }
    // A new file gets the defaults and the key bindings in one write.
    std::string text = default_options_txt();
    if (!has_binding(text)) text = merge_kv_text(text, ':', default_key_bindings());
    (void)platform::write_file_atomic(options, text);
  };
  const auto optionsof_txt = [&] {
    if (!file_exists(game_dir / "optionsof.txt"))
      (void)platform::write_file_atomic(game_dir / "optionsof.txt", default_optionsof_txt());
  };
  const auto options = [&] {
    // Taken once here and held until both files are done, since the two writers run on parallel
    // workers and take no lock themselves.
    auto lock = lock_option_files(game_dir);
    const std::function<void()> files[] = {options_txt, optionsof_txt};
    for_each_parallel(std::size(files), std::size(files), [&](std::size_t i) {
      files[i]();
      return true;
    });
  };
  const auto splash = [&] {
    fs::path splash = game_dir / "config" / "splash.properties";
    if (!file_exists(splash)) {
      std::error_code ec;
      // A new game folder may have no config/ yet, and the write needs it. The error code is
      // ignored, as a failure here shows up in the write.
      fs::create_directories(splash.parent_path(), ec);
      (void)platform::write_file_atomic(splash, "enabled=false\n");
    }
  };
  struct Group {
    std::function<void()> write;
    std::vector<std::string_view> files;  // the manifest paths it writes; none: it edits the mods' own files
  };
  const Group groups[] = {{server_list, {"servers.dat"}},
                          {update_checks, {}},
                          {options, {"options.txt", "optionsof.txt"}},
                          {splash, {"config/splash.properties"}}};
  // Looks only at files to be fetched: one that is already correct on disk brings nothing new. A
  // group without paths counts as brought, so it runs once the mods' files are in place.
  const auto brought = [&](const Group& g) {
    if (g.files.empty()) return true;
    for (const auto& f : plan.fetch)
      if (std::find(g.files.begin(), g.files.end(), f.file->path) != g.files.end()) return true;
    return false;
  };
  std::vector<const Group*> now;
  // The comparison sends each group to one step: brought groups to AfterTheFiles, the others to
  // the step before. If the plan fetches options.txt, the whole options group waits, optionsof.txt
  // included, and then adds bindings to the fetched file; servers.dat and the splash file are
  // written early.
  for (const auto& g : groups)
    if (brought(g) == (step == DefaultsStep::AfterTheFiles)) now.push_back(&g);
  // The groups touch different files; written side by side, their syncs share the file system's journal commits
  // instead of waiting for one each.
  for_each_parallel(now.size(), now.size(), [&](std::size_t i) {
    now[i]->write();
    return true;
  });
}

}  // namespace minecraft
