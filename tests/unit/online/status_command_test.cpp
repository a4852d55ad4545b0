#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/command_bodies.hpp"
#include "fakes/http_fake.hpp"
#include "fakes/slp_fake.hpp"
#include "online/server_status.hpp"
#include "support/command_harness.hpp"

using testing_support::FakeRequest;
using testing_support::json_reply;
using testing_support::SlpFake;
using testing_support::status_reply;

namespace {

TEST(ServerStatusLatency, TheRuleOnTheStatusDocument) {
  struct Case {
    const char* doc;
    // Empty when the ping must not be called at all.
    std::optional<online::PingTarget> pinged;
    // Null where only the ping's target matters; the resulting document is then not compared.
    const char* answer;  // with a ping that answers 42
  };
  // Only the boolean true leads to a ping. A port that is negative, a string or a fraction such as
  // 25565.0 falls back to 25565, while a larger unsigned one keeps its low 16 bits: 65537 - 65536
  // = 1. An empty host is passed on as it is, but a host that is not a string gives way to the
  // default. Without a ping, an object loses its latencyMs, while an array is left alone, nested
  // values included.
  const Case cases[] = {
      {R"({"online":true})", online::PingTarget{"mc.default", 25565}, R"({"latencyMs":42,"online":true})"},
      {R"({"online":true,"host":"play.example","port":25566,"players":{"online":3}})",
       online::PingTarget{"play.example", 25566},
       R"({"host":"play.example","latencyMs":42,"online":true,"players":{"online":3},"port":25566})"},
      {R"({"online":true,"host":"","latencyMs":7})", online::PingTarget{"", 25565},
       R"({"host":"","latencyMs":42,"online":true})"},
      {R"({"online":true,"host":5,"port":-1})", online::PingTarget{"mc.default", 25565}, nullptr},
      {R"({"online":true,"port":"25566"})", online::PingTarget{"mc.default", 25565}, nullptr},
      {R"({"online":true,"port":25565.0})", online::PingTarget{"mc.default", 25565}, nullptr},
      {R"({"online":true,"port":65537})", online::PingTarget{"mc.default", 1}, nullptr},
      {R"({"online":true,"port":18446744073709551615})", online::PingTarget{"mc.default", 65535}, nullptr},
      {R"({"online":false,"latencyMs":12})", std::nullopt, R"({"online":false})"},
      {R"({"online":"true","latencyMs":12})", std::nullopt, R"({"online":"true"})"},
      {R"({"online":1})", std::nullopt, R"({"online":1})"},
      {R"({"online":null})", std::nullopt, R"({"online":null})"},
      {R"({"latencyMs":12,"players":{}})", std::nullopt, R"({"players":{}})"},
      {R"([{"online":true,"latencyMs":1}])", std::nullopt, R"([{"latencyMs":1,"online":true}])"},
      {R"("up")", std::nullopt, R"("up")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    std::vector<online::PingTarget> pings;
    auto doc = json::Value::parse(c.doc);
    online::apply_latency_rule(doc, "mc.default", [&](const std::string& host, std::uint16_t port) {
      pings.push_back({host, port});
      return std::optional<std::uint64_t>(42);
    });
    // This must stop the test on a mismatch, because the next lines read the first entry.
    ASSERT_EQ(pings.size(), c.pinged ? 1u : 0u);
    if (c.pinged) {
      EXPECT_EQ(pings[0].host, c.pinged->host);
      EXPECT_EQ(pings[0].port, c.pinged->port);
    }
    if (c.answer) {
      // The expected texts have their keys in alphabetical order, whatever order the input had.
      EXPECT_EQ(json::dump_compact(doc), c.answer);
    }
  }
  // A ping that fails removes what the service sent.
  auto doc = json::Value::parse(R"({"online":true,"latencyMs":12})");
  auto fails = [](const std::string&, std::uint16_t) { return std::optional<std::uint64_t>(); };
  online::apply_latency_rule(doc, "h", fails);
  EXPECT_EQ(json::dump_compact(doc), R"({"online":true})");
}

// The command against a status endpoint and a game server of our own.
struct Status {
  // The harness has to come before `ctx`, which is made from it while the members are set up.
  testing_support::CommandHarness h;
  testing_support::HttpFake web;
  SlpFake game;
  app::Context ctx = h.context();

  Status() {
    // A document that names no host sends the ping to this host, so it still reaches the fake game
    // server.
    h.config.endpoints.game_server_host = "127.0.0.1";
    // The trailing slashes must not end up in the request; a test below expects the target to be
    // exactly /api/launcher/status.
    h.edit_settings([&](state::LauncherSettings& s) { s.mc_auth_url = web.base_url() + "///"; });
  }
  void answer(testing_support::FakeReply reply) {
    // The reply is captured by value, since the handler runs after this function has returned and
    // its parameter is gone.
    web.on("/api/launcher/status", [reply](const FakeRequest&) { return reply; });
  }
  commands::Result run() { return commands::get_server_status(ctx); }
};

TEST(GetServerStatus, AnOnlineServerGetsTheLatencyOfARealStatusExchange) {
  Status s;
  // The port is known only at run time, so the document is a format string, and the doubled braces
  // come out as single ones.
  s.answer(json_reply(fmt::format(R"({{"online":true,"host":"127.0.0.1","port":{},"latencyMs":0,)"
                                  R"("players":{{"online":2,"max":30}},"name":"Brightmoor #1"}})",
                                  s.game.port())));
  auto r = s.run();
  ASSERT_TRUE(r) << r.error();
  auto doc = json::Value::parse(*r);
  ASSERT_TRUE(doc["latencyMs"].is_number_unsigned()) << *r;
  EXPECT_GE(doc["latencyMs"].get<std::uint64_t>(), 1u);  // measured, not the service's 0
  EXPECT_EQ(doc["players"], (json::Value{{"online", 2}, {"max", 30}}));
  EXPECT_EQ(doc["name"], "Brightmoor #1");
  auto hs = s.game.handshakes();
  ASSERT_EQ(hs.size(), 1u);
  // Protocol number 5 and next state 1, which in the game's handshake asks for the status and not
  // for a login.
  EXPECT_EQ(hs[0].protocol, 5u);
  EXPECT_EQ(hs[0].host, "127.0.0.1");
  EXPECT_EQ(hs[0].next_state, 1u);
  auto sent = s.web.requests_to("/api/launcher/status").at(0);
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.target, "/api/launcher/status");
  // The request goes out without credentials.
  EXPECT_FALSE(sent.header("authorization"));
}

TEST(GetServerStatus, WithoutAHostThePingGoesToTheBuiltInHost) {
  Status s;
  // With no host in the document, only the port comes from the service.
  s.answer(json_reply(fmt::format(R"({{"online":true,"port":{}}})", s.game.port())));
  auto doc = json::Value::parse(*s.run());
  EXPECT_TRUE(doc.contains("latencyMs"));
  ASSERT_EQ(s.game.handshakes().size(), 1u);
  EXPECT_EQ(s.game.handshakes()[0].host, "127.0.0.1");
}

TEST(GetServerStatus, DocumentsWithoutALatency) {
  struct Case {
    const char* name;
    testing_support::FakeReply reply;
    std::string answer;
  };
  // Taken once, so that the document served and the answer expected name the same port.
  const std::uint16_t refused = SlpFake::refusing_port();
  // The refused ping takes away the 5 the service had sent, and the rest of the document stays. In
  // the 503 case the body decides, not the HTTP status.
  const Case cases[] = {
      {"offline", json_reply(R"({"online":false,"latencyMs":12})"), R"({"online":false})"},
      {"the game server refuses",
       json_reply(fmt::format(R"({{"online":true,"host":"127.0.0.1","port":{},"latencyMs":5}})", refused)),
       fmt::format(R"({{"host":"127.0.0.1","online":true,"port":{}}})", refused)},
      {"a 503 with a JSON body", json_reply(R"({"online":false,"error":"maintenance"})", 503),
       R"({"error":"maintenance","online":false})"},
      {"an array", json_reply(R"([1,{"latencyMs":3}])"), R"([1,{"latencyMs":3}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair of servers for each case, so a handshake counted below cannot stem from an
    // earlier one.
    Status s;
    s.answer(c.reply);
    auto r = s.run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.answer);
    // Empty for two reasons: offline and array documents cause no ping, and the refused one goes
    // to a different port.
    EXPECT_TRUE(s.game.handshakes().empty());
  }
  {
    // A 503 whose document says the server is up is pinged like a 200.
    Status s;
    s.answer(json_reply(fmt::format(R"({{"online":true,"host":"127.0.0.1","port":{}}})", s.game.port()), 503));
    EXPECT_TRUE(json::Value::parse(*s.run()).contains("latencyMs"));
  }
}

TEST(GetServerStatus, FailuresOfTheStatusRequest) {
  {
    Status s;
    s.answer(status_reply(200, "<html>Bad gateway</html>"));
    auto r = s.run();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Ошибка разбора статуса: ")) << r.error();
    EXPECT_GT(r.error().size(), std::string("Ошибка разбора статуса: ").size());
  }
  {
    Status s;
    std::string gone = testing_support::unreachable_base();
    s.h.edit_settings([&](state::LauncherSettings& st) { st.mc_auth_url = gone; });
    auto r = s.run();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Сервер статуса недоступен: ")) << r.error();
  }
  {
    Status s;
    s.h.poison();
    EXPECT_EQ(s.run().error(), "State lock poisoned");
  }
  for (const auto& huge : {testing_support::gzip_bomb(), testing_support::endless_reply()}) {
    Status s;
    s.answer(huge);
    auto r = s.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Сервер статуса недоступен: the answer is larger than 1 MiB");
  }
}

}  // namespace
