// Mojang's asset index: which objects a game folder lacks, and the step that fetches them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict.hpp"
#include "minecraft/files/fetch_batch.hpp"

namespace minecraft {

struct AssetObject {
  std::string hash;  // 40 lower-case hex digits
  std::optional<std::uint64_t> size;
};

// A hash that may name a file of the object store.
bool is_asset_hash(std::string_view hash);

// The objects of `index` (members of `objects` in ascending byte order of their names) for which `present`
// answers false, each hash once. Entries whose hash is not 40 hex digits are skipped. None when the index has no
// object at `objects`.
std::optional<std::vector<AssetObject>> wanted_assets(const json::Doc& index,
                                                      const std::function<bool(const AssetObject&)>& present);
// All objects of the index, for verification; same rules.
std::optional<std::vector<AssetObject>> all_assets(const json::Doc& index);

// "assets/objects/<hh>/<hash>" relative to the assets folder's objects store.
std::filesystem::path asset_object_path(const std::filesystem::path& objects_dir, const AssetObject& o);

// The object fetched from the store ("<store>/<hh>/<hash>") into the objects folder, checked by its size and hash.
FetchJob asset_fetch_job(const std::string& store_url, const std::filesystem::path& objects_dir, const AssetObject& o);

// The asset step gives up after this many objects in a row for which the store gave no answer at all; the next
// launch goes on from there. An object the store refuses (404, a wrong digest) is only skipped.
inline constexpr int kAssetFailuresInARow = 3;

// Counts objects in a row that could not be fetched because the store did not answer.
class AssetStoreWatch {
 public:
  // After one object: `error` is empty on success, else the download's error text.
  void record(const std::string& error);
  bool gave_up() const { return unanswered_in_a_row_ >= kAssetFailuresInARow; }

 private:
  int unanswered_in_a_row_ = 0;
};

}  // namespace minecraft
