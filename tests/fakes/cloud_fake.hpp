// The account service's cloud backup on the launcher API of an AuthFake: an upload is kept and served back by
// the full fetch; the metadata fetch answers {"exists", "updatedAt", "waypointCount"}. Requests without a valid
// access token get 401. Faults are scripted on auth.launcher() itself (its later routes win).
//
//   testing_support::CloudFake cloud(auth);
//   cloud.set_record(R"({"exists":true,"files":{"../x":"eA=="}})"_json);   // a hostile stored backup
//   EXPECT_EQ(cloud.uploads().at(0)["files"].size(), 3u);
#pragma once

#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/auth_fake.hpp"

namespace testing_support {

class CloudFake {
 public:
  explicit CloudFake(AuthFake& auth);

  // What the full fetch answers from now on (an upload replaces it again).
  void set_record(nlohmann::json record);
  std::vector<nlohmann::json> uploads() const;  // the bodies of the accepted uploads, in order

  static constexpr const char* kUpdatedAt = "2026-05-01T12:00:00Z";

 private:
  FakeReply answer(const FakeRequest& r);

  AuthFake& auth_;
  mutable std::mutex mutex_;
  nlohmann::json record_ = {{"exists", false}};
  std::vector<nlohmann::json> uploads_;
};

}  // namespace testing_support
