/*
 * Serves the launcher's profile, skin, cabinet, screenshot and gallery requests from a small
 * in-memory state. The constructor registers a handler per path on AuthFake's HTTP server, and a
 * request passes the same steps in each: a queued scripted reply, else the bearer check, else the
 * method for that path. Those methods run with mutex_ held and use gallery_ and serial_ directly.
 * The player's record is JSON text kept by AuthFake, which record() parses and store_record()
 * writes back.
 */
#include "fakes/online_fake.hpp"

#include <regex>

namespace testing_support {
namespace {

FakeReply json_of(const nlohmann::json& v, int status = 200) { return json_reply(v.dump(), status); }
FakeReply error_of(const char* text, int status) { return json_of({{"error", text}}, status); }

// Malformed JSON does not throw here: parse returns a discarded value, which is no object. The
// caller then gets null, on which contains() is false, so bad text, an array and a missing field
// all end in the same 400.
nlohmann::json parse_object(const std::string& body) {
  auto v = nlohmann::json::parse(body, nullptr, false);
  return v.is_object() ? v : nlohmann::json();
}

}  // namespace

OnlineFake::OnlineFake() {
  route("/api/launcher/nickname", false, &OnlineFake::nickname);
  route("/api/launcher/skin", false, &OnlineFake::skin);
  route("/api/launcher/skin/import", false, &OnlineFake::skin_import);
  route("/api/launcher/cabinet-link", false, &OnlineFake::cabinet);
  route("/api/launcher/screenshots", false, &OnlineFake::upload);
  route(kScreenshotItemPrefix, true, &OnlineFake::remove);
  route("/api/gallery", false, &OnlineFake::list);
  // The player starts without a nickname: the flag is set and the key is gone until nickname()
  // fills both.
  auto record = nlohmann::json::parse(auth_.session_record());
  record["needsNickname"] = true;
  record.erase("nickname");
  store_record(record);
}

void OnlineFake::route(const std::string& path, bool prefix, FakeReply (OnlineFake::*serve)(const FakeRequest&)) {
  const bool authenticated = path != "/api/gallery";
  auto handler = [this, path, serve, authenticated](const FakeRequest& r) -> FakeReply {
    {
      // The queue comes before the bearer check, so a scripted reply answers even a request with a
      // stale token. The key is the registered path, which for the prefix route is the prefix and
      // not the full item path.
      std::lock_guard l(mutex_);
      if (auto& queue = scripted_[path]; !queue.empty()) {
        FakeReply next = std::move(queue.front());
        queue.pop_front();
        return next;
      }
    }
    if (authenticated && !auth_.accepts(r.header("authorization").value_or("")))
      return error_of("Сессия Varnholt истекла", 401);
    // The lock lasts for the whole serving method and std::mutex is not recursive, so that method
    // must not call gallery() or another member that locks. record() takes no lock.
    std::lock_guard l(mutex_);
    return (this->*serve)(r);
  };
  if (prefix) launcher().on_prefix(path, handler);
  else launcher().on(path, handler);
}

void OnlineFake::script_next(const std::string& path, std::vector<FakeReply> replies) {
  std::lock_guard l(mutex_);
  for (auto& reply : replies) scripted_[path].push_back(std::move(reply));
}

void OnlineFake::set_cabinet_answer(std::string body) {
  std::lock_guard l(mutex_);
  cabinet_answer_ = std::move(body);
}

void OnlineFake::add_gallery_item(nlohmann::json item) {
  std::lock_guard l(mutex_);
  gallery_.push_back(std::move(item));
}

nlohmann::json OnlineFake::record() const { return nlohmann::json::parse(auth_.session_record()); }

nlohmann::json OnlineFake::gallery() const {
  std::lock_guard l(mutex_);
  return {{"items", gallery_}};
}

std::vector<std::string> OnlineFake::bodies(std::string_view path) {
  std::vector<std::string> out;
  for (const auto& r : auth_.launcher().requests_to(path)) out.push_back(r.body);
  return out;
}

std::vector<std::string> OnlineFake::bearers(std::string_view path) {
  std::vector<std::string> out;
  // A request without the header gives an empty string rather than being skipped, so the indexes
  // match those of bodies().
  for (const auto& r : auth_.launcher().requests_to(path)) out.push_back(r.header("authorization").value_or(""));
  return out;
}

void OnlineFake::store_record(const nlohmann::json& record) { auth_.set_session_record(record.dump()); }

FakeReply OnlineFake::nickname(const FakeRequest& r) {
  auto body = parse_object(r.body);
  if (!body.contains("nickname") || !body["nickname"].is_string()) return error_of("Некорректный запрос", 400);
  std::string name = body["nickname"];
  // regex_match must cover the whole name: "ab" is too short and "a-b" has a character outside the
  // set, so both get 400 and leave the record as it was.
  if (!std::regex_match(name, std::regex("[A-Za-z0-9_]{3,16}"))) return error_of("Ник не подходит", 400);
  auto record = this->record();
  record["nickname"] = name;
  record["needsNickname"] = false;
  store_record(record);
  return json_of(record);
}

FakeReply OnlineFake::skin(const FakeRequest& r) {
  auto record = this->record();
  if (r.method == "DELETE") {
    record["skinUrl"] = nullptr;
    record["skinModel"] = "default";
    store_record(record);
    return status_reply(204);
  }
  auto body = parse_object(r.body);
  if (!body.contains("model") || !body["model"].is_string()) return error_of("Некорректный запрос", 400);
  // Without an image only the model changes and the old URL stays. The image itself is neither
  // decoded nor kept; a new serial number gives it a URL of its own.
  if (body.contains("pngBase64")) record["skinUrl"] = launcher_url() + "/skins/" + std::to_string(++serial_) + ".png";
  record["skinModel"] = body["model"];
  store_record(record);
  return json_of({{"skinUrl", record.value("skinUrl", nlohmann::json())}, {"skinModel", record["skinModel"]}});
}

FakeReply OnlineFake::skin_import(const FakeRequest& r) {
  auto body = parse_object(r.body);
  if (!body.contains("username") || !body["username"].is_string()) return error_of("Некорректный запрос", 400);
  std::string from = body["username"];
  if (from.empty()) return error_of("Игрок не найден", 404);
  auto record = this->record();
  record["skinUrl"] = launcher_url() + "/skins/" + from + ".png";
  record["skinModel"] = "default";
  store_record(record);
  return json_of({{"importedFrom", from}, {"skinModel", "default"}, {"skinUrl", record["skinUrl"]}});
}

FakeReply OnlineFake::cabinet(const FakeRequest&) { return json_reply(cabinet_answer_); }

FakeReply OnlineFake::upload(const FakeRequest& r) {
  auto body = parse_object(r.body);
  if (!body.contains("caption") || !body["caption"].is_string() || !body.contains("imageBase64") ||
      !body["imageBase64"].is_string() || !body.contains("publishToGallery") || !body["publishToGallery"].is_boolean())
    return error_of("Некорректный запрос", 400);
  // serial_ is shared with the skins: after one skin image the first screenshot is "shot-2", with
  // createdAt 2.
  std::string id = "shot-" + std::to_string(++serial_);
  nlohmann::json item = {{"id", id},
                         {"imageUrl", launcher_url() + "/i/" + id + ".jpg"},
                         {"caption", body["caption"]},
                         {"authorName", record().value("nickname", "")},
                         {"createdAt", serial_}};
  // An unpublished item is returned but not stored, so a later delete of it gets 404.
  if (body["publishToGallery"].get<bool>()) gallery_.push_back(item);
  return json_of({{"item", item}});
}

FakeReply OnlineFake::remove(const FakeRequest& r) {
  if (r.method != "DELETE") return status_reply(405);
  std::string id = r.path.substr(std::string_view(kScreenshotItemPrefix).size());
  for (auto it = gallery_.begin(); it != gallery_.end(); ++it) {
    if ((*it)["id"] == id) {
      gallery_.erase(it);
      return status_reply(204);
    }
  }
  return status_reply(404);
}

FakeReply OnlineFake::list(const FakeRequest&) { return json_of({{"items", gallery_}}); }

}  // namespace testing_support
