/*
 * Turns an asset index into a list of objects to fetch, and each object into a store address, a
 * local path and a checked fetch job. Both listing functions run through collect, which filters,
 * orders and removes duplicates; they differ only in the `present` test. AssetStoreWatch
 * separately counts unanswered fetches from the error texts given to it.
 */
#include "minecraft/files/assets.hpp"

#include <algorithm>
#include <set>

namespace minecraft {

// A hash that passes holds no slash or dot, and is long enough for the two-digit folder prefix
// taken from it below.
bool is_asset_hash(std::string_view hash) {
  return hash.size() == 40 &&
         std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

std::optional<std::vector<AssetObject>> collect(const json::Doc& index,
                                                const std::function<bool(const AssetObject&)>& present) {
  if (!index.is_object()) return std::nullopt;
  auto it = index.find("objects");
  if (it == index.end() || !it->is_object()) return std::nullopt;
  std::vector<std::pair<std::string, const json::Doc*>> members;
  // The pointers refer into `index`, which stays unchanged during the call.
  for (auto m = it->begin(); m != it->end(); ++m) members.emplace_back(m.key(), &m.value());
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AssetObject> out;
  std::set<std::string> seen;
  for (const auto& [name, obj] : members) {
    if (!obj->is_object()) continue;
    auto h = obj->find("hash");
    if (h == obj->end() || !h->is_string()) continue;
    AssetObject o{h->get<std::string>(), std::nullopt};
    if (!is_asset_hash(o.hash)) continue;
    auto s = obj->find("size");
    if (s != obj->end() && s->is_number_unsigned()) o.size = s->get<std::uint64_t>();
    // Done before asking `present`, so a hash listed under several names is looked up once.
    if (!seen.insert(o.hash).second) continue;
    // An empty `present` skips the test, which is how all_assets gets everything.
    if (present && present(o)) continue;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

std::optional<std::vector<AssetObject>> wanted_assets(const json::Doc& index,
                                                      const std::function<bool(const AssetObject&)>& present) {
  return collect(index, present);
}

std::optional<std::vector<AssetObject>> all_assets(const json::Doc& index) { return collect(index, {}); }

std::filesystem::path asset_object_path(const std::filesystem::path& objects_dir, const AssetObject& o) {
  return objects_dir / o.hash.substr(0, 2) / o.hash;
}

FetchJob asset_fetch_job(const std::string& store_url, const std::filesystem::path& objects_dir, const AssetObject& o) {
  return {store_url + "/" + o.hash.substr(0, 2) + "/" + o.hash, asset_object_path(objects_dir, o),
          {o.size, o.hash, std::nullopt}};
}

// Depends on the wording built in download.cpp; changing the prefix there stops the count. Two
// unanswered objects followed by an HTTP 404 bring it back to 0.
void AssetStoreWatch::record(const std::string& error) {
  // "Ошибка загрузки …" is the download's text for a request that got no answer (connection, TLS, time-out).
  if (!error.empty() && error.starts_with("Ошибка загрузки ")) ++unanswered_in_a_row_;
  else unanswered_in_a_row_ = 0;
}

}  // namespace minecraft
