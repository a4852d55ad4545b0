// The launcher API's profile, skin, cabinet, screenshot and gallery paths, on top of AuthFake: a small service
// with state (the player's record, the skin, the gallery) that answers a bearer the AuthFake issued or accepts
// and refuses any other with 401, so "401, refresh, 200" happens by itself with a stale token.
//
//   testing_support::OnlineFake fake;
//   fake.auth().accept_access_token("a1");  fake.auth().accept_refresh_token("r1");
//   settings.mc_auth_url = fake.launcher_url();  endpoints.auth_api_url = fake.auth().api_url();
//   fake.script_next("/api/launcher/skin", {status_reply(502, "<html>")});   // answered first, then the service
//   EXPECT_EQ(fake.bodies("/api/launcher/skin")[0], R"({"model":"slim"})");
//
// Deletions of gallery items go to "/api/launcher/screenshots/" followed by the id; that prefix is also the key
// of their scripted replies.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/auth_fake.hpp"

namespace testing_support {

inline constexpr const char* kScreenshotItemPrefix = "/api/launcher/screenshots/";

class OnlineFake {
 public:
  OnlineFake();

  AuthFake& auth() { return auth_; }
  HttpFake& launcher() { return auth_.launcher(); }
  std::string launcher_url() const { return auth_.launcher_url(); }

  // These replies answer the next requests to `path`, one each, before the service's own answers.
  void script_next(const std::string& path, std::vector<FakeReply> replies);
  // The answer of "/api/launcher/cabinet-link" (compact JSON or any text), status 200.
  void set_cabinet_answer(std::string body);
  // A gallery item put there by someone else.
  void add_gallery_item(nlohmann::json item);

  nlohmann::json record() const;  // the player's session record as the service keeps it
  nlohmann::json gallery() const;  // {"items": [...]}
  std::vector<std::string> bodies(std::string_view path);  // request bodies in arrival order
  std::vector<std::string> bearers(std::string_view path);

 private:
  void route(const std::string& path, bool prefix, FakeReply (OnlineFake::*serve)(const FakeRequest&));
  FakeReply nickname(const FakeRequest& r);
  FakeReply skin(const FakeRequest& r);
  FakeReply skin_import(const FakeRequest& r);
  FakeReply cabinet(const FakeRequest& r);
  FakeReply upload(const FakeRequest& r);
  FakeReply remove(const FakeRequest& r);
  FakeReply list(const FakeRequest& r);
  void store_record(const nlohmann::json& record);  // with mutex_ held

  AuthFake auth_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<FakeReply>> scripted_;
  std::string cabinet_answer_ = R"({"url":"https://cabinet.example/login?once=t0k3n"})";
  std::vector<nlohmann::json> gallery_;
  int serial_ = 0;
};

}  // namespace testing_support
