// The modpack part of a game folder: one pure plan (manifest, selected optional mods, what is on disk) of the files
// to keep, fetch and delete, shared by the launch and the repair, and one executor that carries a plan out.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "minecraft/files/fetch_batch.hpp"
#include "minecraft/files/manifest.hpp"

namespace net {
class HttpClient;
}

namespace minecraft {

// What the plan needs to know of the folder.
struct DiskView {
  std::map<std::string, std::string> digests;  // manifest path -> SHA-256 on disk; absent: missing or unreadable
  std::optional<std::vector<std::string>> mods_entries;        // names in mods/ that are not folders
  std::optional<std::vector<std::string>> shaderpack_entries;  // names in shaderpacks/ that are not folders
};

struct PlannedFile {
  const ManifestFile* file = nullptr;
  std::size_t index = 0;  // 1-based among the selected files
};

struct SyncPlan {
  std::size_t selected = 0;        // N: selected files with a usable path
  std::vector<PlannedFile> keep;   // on disk with the manifest's digest
  std::vector<PlannedFile> fetch;  // missing or different, in manifest order
  std::vector<std::string> remove;  // "mods/<name>" and "shaderpacks/<name>" entries that no longer belong
};

// The selected files (usable path; no optional mod, or a selected one), in manifest order.
std::vector<const ManifestFile*> planned_selection(const ModpackManifest& m, const std::vector<std::string>& ids);

// SHA-256 of files by their path (as the game folder joined with the manifest's path spells it).
using FileDigests = std::unordered_map<std::string, std::string>;

// Digests of the regular files directly in mods/, taken over `hash_workers()` threads from the moment a launch
// begins: a launch with nothing to fetch spends most of its time hashing them, and need not wait for the manifest
// to start. It only reads. Destroying it stops it (files under way are finished) and waits.
class EarlyDigests {
 public:
  explicit EarlyDigests(const std::filesystem::path& game_dir);
  ~EarlyDigests();
  EarlyDigests(const EarlyDigests&) = delete;
  EarlyDigests& operator=(const EarlyDigests&) = delete;

  // Waits until they are taken; a file that could not be read has none. Called from one thread.
  const FileDigests& wait();

 private:
  std::atomic<bool> stop_{false};
  FileDigests digests_;
  std::thread thread_;
};

// Looks at the folder for a plan: the digest of every selected file (hashed over `hash_workers()` threads unless
// `known` has it), mods/ and (when the manifest names a shader pack) shaderpacks/.
DiskView look_at_disk(const std::filesystem::path& game_dir, const ModpackManifest& m,
                      const std::vector<std::string>& ids, const FileDigests* known = nullptr);

// The plan. Pure: no file is touched.
SyncPlan plan_sync(const ModpackManifest& m, const std::vector<std::string>& ids, const DiskView& disk);

struct SyncOutcome {
  std::size_t fetched = 0;
  std::size_t removed = 0;
};

// Fetches the plan's files, several at once, each checked by its SHA-256 while it streams in; only when all
// arrived are the stale entries removed. The first failed download or digest stops the others and ends the run
// with its text. `count(k, N)` is called for the first file to fetch before any transfer, then for the next one
// each time a file has arrived: the same calls, in manifest order, as when the files came one by one.
std::expected<SyncOutcome, std::string> run_sync_plan(net::HttpClient& client, const FetchOptions& options,
                                                      const ModpackManifest& m, const SyncPlan& plan,
                                                      const std::filesystem::path& game_dir,
                                                      const std::function<void(std::size_t, std::size_t)>& count);
// The two halves of `run_sync_plan`: the downloads (`fetched` counted), then the removal of the stale entries
// (`removed` counted).
std::expected<SyncOutcome, std::string> fetch_sync_plan(net::HttpClient& client, const FetchOptions& options,
                                                        const ModpackManifest& m, const SyncPlan& plan,
                                                        const std::filesystem::path& game_dir,
                                                        const std::function<void(std::size_t, std::size_t)>& count);
void remove_stale_entries(const SyncPlan& plan, const std::filesystem::path& game_dir, SyncOutcome& out);

// The server list entry of the launch: the session's values, else the manifest's.
struct ServerEntry {
  std::string name;
  std::string address;  // host alone for port 25565, else host:port
  std::string host;
  std::uint16_t port = 25565;
};
ServerEntry server_entry(const ModpackManifest& m, const std::optional<std::string>& session_host,
                         const std::optional<std::uint16_t>& session_port,
                         const std::optional<std::string>& session_name);

// The default contents written when the files are missing.
std::string default_options_txt();
std::string default_optionsof_txt();
const std::vector<std::pair<std::string, std::string>>& default_key_bindings();

// The server list, the mods' update checks, the default option files with their key bindings, Forge's splash
// switch. Those whose files the plan does not fetch are written beside the plan's transfers; the others (and the
// update checks, which edit the mods' own files) after them. Every failure is ignored.
enum class DefaultsStep { BesideTheFiles, AfterTheFiles };
void write_profile_defaults(const std::filesystem::path& game_dir, const ServerEntry& server, const SyncPlan& plan,
                            DefaultsStep step);

}  // namespace minecraft
