/*
 * Keeps one backup record in memory and serves it through the AuthFake's launcher server. After
 * the bearer check, a PUT replaces the record and a GET returns either the whole record or a
 * summary worked out from it. A record planted with set_record takes the same route out, so it may
 * have a shape that an upload would be refused for.
 */
#include "fakes/cloud_fake.hpp"

namespace testing_support {

// The route captures this, so the fake must stay in place while the launcher server can still
// receive requests.
CloudFake::CloudFake(AuthFake& auth) : auth_(auth) {
  auth_.launcher().on("/api/launcher/cloud-backup", [this](const FakeRequest& r) { return answer(r); });
}

void CloudFake::set_record(nlohmann::json record) {
  std::lock_guard l(mutex_);
  record_ = std::move(record);
}

std::vector<nlohmann::json> CloudFake::uploads() const {
  std::lock_guard l(mutex_);
  return uploads_;
}

FakeReply CloudFake::answer(const FakeRequest& r) {
  if (!auth_.accepts(r.header("authorization").value_or(""))) return json_reply(R"({"error":"unauthorized"})", 401);
  std::lock_guard l(mutex_);
  // Reads record_, so it needs mutex_ held. It counts keys by prefix and yields 0 when the record
  // or its files member is not an object.
  auto waypoints = [&] {
    std::size_t n = 0;
    if (record_.is_object() && record_.contains("files") && record_["files"].is_object()) {
      for (const auto& [key, _] : record_["files"].items()) n += key.starts_with("journeymap/data/mp/");
    }
    return n;
  };
  if (r.method == "PUT") {
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("files") || !body["files"].is_object()) {
      return json_reply(R"({"error":"Некорректный бэкап"})", 400);
    }
    uploads_.push_back(body);
    // Must come before waypoints() below, which counts from record_ and would otherwise report the
    // previous backup.
    record_ = {{"exists", true}, {"files", body["files"]}, {"updatedAt", kUpdatedAt}};
    nlohmann::json stored = {{"exists", true}, {"updatedAt", kUpdatedAt}, {"waypointCount", waypoints()}};
    return json_reply(stored.dump());
  }
  if (r.method != "GET") return json_reply(R"({"error":"method"})", 405);
  if (r.target.ends_with("?meta=1")) {
    // The fallback covers only an absent key; a stored null or a value of an odd type passes
    // through unchanged.
    auto member = [&](const char* key, nlohmann::json fallback) {
      return record_.is_object() && record_.contains(key) ? record_[key] : fallback;
    };
    nlohmann::json meta = {{"exists", member("exists", false)},
                           {"updatedAt", member("updatedAt", nullptr)},
                           {"waypointCount", waypoints()}};
    return json_reply(meta.dump());
  }
  return json_reply(record_.dump());
}

}  // namespace testing_support
