#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fakes/slp_fake.hpp"
#include "online/server_ping.hpp"

using namespace std::chrono_literals;
using testing_support::SlpFake;

namespace {

// Feeds a string to the reader one byte at a time. `used` gets the number of bytes taken even when
// no number comes out, which shows where the reader stopped.
std::optional<std::uint32_t> varint_of(const std::string& bytes, std::size_t* used = nullptr) {
  std::size_t at = 0;
  auto v = online::read_varint([&]() -> std::optional<std::uint8_t> {
    if (at >= bytes.size()) return std::nullopt;
    // The cast keeps a byte such as ff at 255 where char is signed.
    return static_cast<std::uint8_t>(bytes[at++]);
  });
  if (used) *used = at;
  return v;
}

TEST(SlpVarint, ReadsAtMostFiveBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::uint32_t> value;
    std::size_t used;
  };
  // Each byte carries seven bits, lowest group first, and its top bit says that more follow: ff 01
  // is 127 + 1 * 128 = 255, and 80 80 10 is 16 * 16384 = 262144. Of a fifth byte only the low four
  // bits still fit into 32. The first case is built by length, because a literal holding just a
  // NUL would give an empty string.
  const Case cases[] = {
      {std::string(1, '\0'), 0u, 1},
      {"\x01", 1u, 1},
      {"\x7f", 127u, 1},
      {"\x80\x01", 128u, 2},
      {"\xff\x01", 255u, 2},
      {"\x80\x80\x10", 262'144u, 3},
      {"\x81\x80\x10", 262'145u, 3},
      {"\xff\xff\xff\xff\x07", 0x7FFFFFFFu, 5},
      {"\xff\xff\xff\xff\x0f", 0xFFFFFFFFu, 5},  // a negative length of the protocol: far beyond any limit
      {"\xff\xff\xff\xff\x7f", 0xFFFFFFFFu, 5},  // bits beyond 32 are dropped
      {"\xff\xff\xff\xff\x8f", std::nullopt, 5},  // the fifth byte may not go on
      {"\x80\x80", std::nullopt, 2},               // the source ends inside the number
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::size_t used = 0;
    EXPECT_EQ(varint_of(c.bytes, &used), c.value);
    EXPECT_EQ(used, c.used);
  }
  // Writing and reading must agree, also on both sides of the step from one byte to two, at 127
  // and 128.
  for (std::uint32_t v : {0u, 1u, 127u, 128u, 25565u, 262'144u, 0xFFFFFFFFu}) {
    std::string out;
    online::append_varint(out, v);
    EXPECT_EQ(varint_of(out), v);
  }
}

TEST(SlpPackets, TheExactBytesOfHandshakeStatusRequestAndPing) {
  // The body is 16 bytes, hence the leading 10 in hex: packet id 1, protocol 1, host length 1,
  // host 10, port 2, next state 1. The port is big-endian, 63 dd for 25565. The status request
  // follows at once as a packet of its own, 01 00.
  EXPECT_EQ(online::handshake_and_status_request("mc.example", 25565),
            std::string("\x10\x00\x05\x0amc.example\x63\xdd\x01", 17) + std::string("\x01\x00", 2));
  EXPECT_EQ(online::handshake_and_status_request("", 1), std::string("\x06\x00\x05\x00\x00\x01\x01\x01\x00", 9));
  // The body is now 1 + 1 + 2 + 200 + 2 + 1 = 207 bytes. 207 is written as cf 01 and the host
  // length 200 as c8 01.
  std::string long_host(200, 'h');
  auto p = online::handshake_and_status_request(long_host, 65535);
  EXPECT_EQ(p.substr(0, 6), std::string("\xcf\x01\x00\x05\xc8\x01", 6));  // lengths of two bytes
  // Length 9 covers the packet id and the eight payload bytes, highest byte first.
  EXPECT_EQ(online::ping_packet(0x0102030405060708), std::string("\x09\x01\x01\x02\x03\x04\x05\x06\x07\x08", 10));
  EXPECT_EQ(online::ping_packet(0), std::string("\x09\x01\0\0\0\0\0\0\0\0", 10));
}

// Short timeouts for the faulty servers; the exchange itself is the same.
online::PingOptions quick() {
  online::PingOptions o;
  o.resolve_timeout = 300ms;
  o.connect_timeout = 300ms;
  o.io_timeout = 300ms;
  return o;
}

TEST(SlpPing, ARealStatusExchangeGivesALatency) {
  SlpFake server;
  auto ms = online::measure_mc_slp_ping_ms("127.0.0.1", server.port());
  ASSERT_TRUE(ms);
  // On loopback the exchange may take less than a millisecond, yet the answer is at least 1.
  EXPECT_GE(*ms, 1u);
  auto hs = server.handshakes();
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(hs[0].protocol, 5u);
  EXPECT_EQ(hs[0].host, "127.0.0.1");
  EXPECT_EQ(hs[0].port, server.port());
  EXPECT_EQ(hs[0].next_state, 1u);
  EXPECT_TRUE(hs[0].status_request);
  ASSERT_EQ(hs[0].ping.size(), 10u);
  EXPECT_EQ(hs[0].ping.substr(0, 2), "\x09\x01");
  // The payload is the time in milliseconds.
  std::int64_t sent = 0;
  // Skips the length and the id, then puts the big-endian payload together. Without the cast, a
  // byte of 80 or more could be sign-extended and spoil the higher bits.
  for (int i = 2; i < 10; ++i) sent = (sent << 8) | static_cast<std::uint8_t>(hs[0].ping[i]);
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // A minute of slack: the point is that the payload is the current time in the right unit, not
  // how exact it is.
  EXPECT_LE(std::abs(now.count() - sent), 60'000);

  // The host goes into the handshake exactly as named.
  auto named = online::measure_mc_slp_ping_ms("localhost", server.port());
  ASSERT_TRUE(named);
  EXPECT_EQ(server.handshakes().at(1).host, "localhost");
}

TEST(SlpPing, ServersThatMisbehaveGiveNoLatency) {
  struct Case {
    const char* name;
    SlpFake::Mode mode;
    int packets_before_pong;
    bool latency;
  };
  // The limit lies between the third and the fourth case: three foreign packets before the pong
  // are skipped, a fourth ends the ping. An empty status answer does no harm, so its content is
  // not needed for the latency.
  const Case cases[] = {
      {"status answer of length 0", SlpFake::Mode::EmptyStatus, 0, true},
      {"two other packets before the pong", SlpFake::Mode::Status, 2, true},
      {"three other packets before the pong", SlpFake::Mode::Status, 3, true},
      {"four other packets", SlpFake::Mode::Status, 4, false},
      {"never answers", SlpFake::Mode::Silent, 0, false},
      {"oversized length", SlpFake::Mode::OversizedLength, 0, false},
      {"over-long VarInt", SlpFake::Mode::OverlongVarint, 0, false},
      {"status but no pong", SlpFake::Mode::NoPong, 0, false},
      {"closes mid-packet", SlpFake::Mode::CloseMidPacket, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlpFake server(c.mode, c.packets_before_pong);
    const auto start = std::chrono::steady_clock::now();
    auto ms = online::measure_mc_slp_ping_ms("127.0.0.1", server.port(), quick());
    EXPECT_EQ(ms.has_value(), c.latency);
    // Each step waits one timeout at most; nothing hangs on a server that stops talking.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  EXPECT_FALSE(online::measure_mc_slp_ping_ms("127.0.0.1", SlpFake::refusing_port(), quick()));
  EXPECT_FALSE(online::measure_mc_slp_ping_ms("", SlpFake::refusing_port(), quick()));
  // The ending .invalid is reserved and never resolves, so this covers a failed lookup.
  EXPECT_FALSE(online::measure_mc_slp_ping_ms("no-such-host.invalid", 25565, quick()));
}

TEST(SlpPing, AHostWithANulIsNotLookedUp) {
  SlpFake server;
  int lookups = 0;
  auto options = quick();
  // Counts the calls and then resolves for real, so a ping that got this far would reach the
  // server and leave a handshake.
  options.resolve = [&](const std::string& host, std::uint16_t port) {
    ++lookups;
    return online::resolve_first(host, port);
  };
  // The 15 bytes keep the NUL and the tail. Taken as a C string, the name would end at the NUL and
  // the loopback address would be pinged.
  EXPECT_FALSE(online::measure_mc_slp_ping_ms(std::string("127.0.0.1\0.evil", 15), server.port(), options));
  EXPECT_EQ(lookups, 0);
  EXPECT_TRUE(server.handshakes().empty());
}

// Opened by the test when the look-ups it holds may come back.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  // Both this flag and `calls` are used by the lookup and by the test, and only with `m` held.
  bool open = false;
  int calls = 0;
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

// Counts its callers and holds each until the gate opens.
online::Resolver held_by(std::shared_ptr<Gate> gate) {
  return [gate](const std::string& host, std::uint16_t port) {
    std::unique_lock l(gate->m);
    ++gate->calls;
    gate->cv.notify_all();
    gate->cv.wait(l, [&] { return gate->open; });
    return online::resolve_first(host, port);
  };
}

// Look-ups left behind by an earlier test come back soon after their gate opened.
void wait_for_lookups_back() {
  for (int i = 0; i < 500 && online::pending_lookup_count() > 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(online::pending_lookup_count(), 0);
}

TEST(SlpPing, HangingLookupsAreLeftBehindAndAtMostAFewPileUp) {
  wait_for_lookups_back();
  SlpFake server;
  auto gate = std::make_shared<Gate>();
  auto options = quick();
  options.resolve_timeout = 100ms;
  options.resolve = held_by(gate);
  // Each caller gives up on its look-up in time; the look-ups stay out.
  for (int i = 0; i < online::kMaxPendingLookups; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(online::measure_mc_slp_ping_ms("127.0.0.1", server.port(), options));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  // With all of them out, a further ping answers at once, without a look-up of its own.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(online::measure_mc_slp_ping_ms("127.0.0.1", server.port(), options));
  {
    std::lock_guard l(gate->m);
    EXPECT_EQ(gate->calls, online::kMaxPendingLookups);
  }

  // Once they come back, pinging works again.
  gate->release();
  std::optional<std::uint64_t> ms;
  for (int i = 0; i < 250 && !ms; ++i) {
    ms = online::measure_mc_slp_ping_ms("127.0.0.1", server.port(), options);
    if (!ms) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(ms);
  EXPECT_TRUE(server.handshakes().size() >= 1u);
}

TEST(SlpPing, OverlappingPingsEachGetTheirOwnConnection) {
  wait_for_lookups_back();
  SlpFake first_server;
  SlpFake second_server;
  auto gate = std::make_shared<Gate>();
  online::PingOptions held;
  held.resolve = held_by(gate);
  auto first = std::async(std::launch::async, [&] {
    return online::measure_mc_slp_ping_ms("127.0.0.1", first_server.port(), held);
  });
  {
    std::unique_lock l(gate->m);
    gate->cv.wait(l, [&] { return gate->calls == 1; });
  }
  // While the first ping is under way, a second one runs and answers.
  EXPECT_TRUE(online::measure_mc_slp_ping_ms("127.0.0.1", second_server.port()));
  EXPECT_EQ(second_server.handshakes().size(), 1u);
  gate->release();
  EXPECT_TRUE(first.get());
  EXPECT_EQ(first_server.handshakes().size(), 1u);
}

// The fake records a connection once it has read the ping or found it missing, a little after the client ends.
std::vector<SlpFake::Handshake> handshakes_once_recorded(const SlpFake& server) {
  for (int i = 0; i < 500 && server.handshakes().empty(); ++i) std::this_thread::sleep_for(10ms);
  return server.handshakes();
}

TEST(SlpPing, TheWholePingEndsByItsDeadline) {
  wait_for_lookups_back();
  // Each byte comes well within the step limit; only the deadline of the whole exchange ends these.
  online::PingOptions options;
  options.resolve_timeout = 5s;
  options.connect_timeout = 5s;
  options.io_timeout = 5s;
  options.deadline = 300ms;
  {
    SCOPED_TRACE("a status answer of about 100 bytes, one every 20 ms");
    SlpFake trickle(SlpFake::Mode::Status, SlpFake::Script{.trickle = 20ms});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(online::measure_mc_slp_ping_ms("127.0.0.1", trickle.port(), options));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);  // the trickle alone takes 2 s
    auto hs = handshakes_once_recorded(trickle);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_TRUE(hs[0].ping.empty());
  }
  {
    SCOPED_TRACE("a look-up that takes longer than the deadline");
    SlpFake server;
    auto gate = std::make_shared<Gate>();
    options.resolve = held_by(gate);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(online::measure_mc_slp_ping_ms("127.0.0.1", server.port(), options));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    gate->release();
    EXPECT_TRUE(server.handshakes().empty());
  }
}

TEST(SlpPing, AStatusAnswerOfTheLargestSizeIsReadAndOneByteMoreIsNot) {
  struct Case {
    std::size_t bytes;
    bool latency;
  };
  for (const Case c : {Case{online::kMaxSlpPacketBytes, true}, Case{online::kMaxSlpPacketBytes + 1, false}}) {
    SCOPED_TRACE(c.bytes);
    SlpFake server(SlpFake::Mode::Status, SlpFake::Script{.status_bytes = c.bytes});
    EXPECT_EQ(online::measure_mc_slp_ping_ms("127.0.0.1", server.port()).has_value(), c.latency);
    // A refused answer ends the exchange before the ping.
    auto hs = handshakes_once_recorded(server);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].ping.size(), c.latency ? 10u : 0u);
  }
}

}  // namespace
