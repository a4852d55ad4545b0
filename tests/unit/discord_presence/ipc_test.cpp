// Frames and the handshake over a socket pair: the test plays the chat-app client by hand.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include "discord_presence/io.hpp"
#include "discord_presence/ipc.hpp"

namespace discord_presence {
namespace {

using namespace std::chrono_literals;

// Both ends of one connection. our_fd is just the number of the descriptor that ours holds, kept
// so that a test can look at what the socket left unread; it owns nothing and is valid only while
// ours is.
struct Pair {
  DiscordSocket ours;
  platform::Fd theirs;
  int our_fd;
};

Pair make_pair(std::chrono::milliseconds deadline = 200ms) {
  int fds[2];
  // Throws because an ASSERT needs a function that returns void.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  return Pair{DiscordSocket(platform::Fd(fds[0]), deadline), platform::Fd(fds[1]), fds[0]};
}

// A failed ASSERT leaves this function only; the calling test goes on.
void put(int fd, std::string_view bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), bytes.size()); }

// Whatever has arrived so far.
std::string drain(int fd) {
  std::string out;
  char buf[65536];
  // Does not wait: an empty buffer gives -1 and a closed peer gives 0, and either ends the loop.
  // Bytes that are sent later are not seen.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// The payloads of the frames in `bytes`.
std::vector<json::Value> payloads(const std::string& bytes) {
  std::vector<json::Value> out;
  // Fewer than 8 bytes left cannot hold a header and end the loop.
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::size_t length = 0;
    // Puts the length together from its lowest byte up: 70 11 01 00 in hex gives 0x11170, or
    // 70000. The cast to unsigned char keeps a byte above 0x7f from being sign-extended into the
    // higher bits.
    for (int i = 0; i < 4; ++i) length |= std::size_t(static_cast<unsigned char>(bytes[at + 4 + i])) << (8 * i);
    // A payload that does not parse becomes a JSON null, so the number of entries still matches
    // the number of frames.
    out.push_back(json::parse_value(bytes.substr(at + 8, length)).value_or(nullptr));
    at += 8 + length;
  }
  return out;
}

TEST(Frames, HeaderIsOpcodeThenLengthLittleEndian) {
  // The explicit size is needed because the text has null bytes in it. The literal is split before
  // "ab" since both are hex digits and would otherwise be read as part of the \x00 escape.
  EXPECT_EQ(encode_frame(0x01020304, "ab"), std::string("\x04\x03\x02\x01\x02\x00\x00\x00" "ab", 10));
  EXPECT_EQ(encode_frame(1, std::string(70000, 'x')).substr(0, 8), std::string("\x01\0\0\0\x70\x11\x01\0", 8));
}

TEST(Frames, PayloadIsCompactWithSortedKeysAndRawUtf8) {
  auto p = make_pair();
  json::Value v = json::Value::object();
  // The members are added in an order other than the sorted one, so the expected text shows that
  // the output does not follow insertion.
  v["nonce"] = "n";
  v["cmd"] = "SET_ACTIVITY";
  v["args"] = {{"pid", 7}, {"activity", {{"state", "Онлайн 3/30 · Стив"}, {"details", "d"}}}};
  ASSERT_TRUE(p.ours.send_frame(1, v));
  std::string payload = R"({"args":{"activity":{"details":"d","state":"Онлайн 3/30 · Стив"},"pid":7},)"
                        R"("cmd":"SET_ACTIVITY","nonce":"n"})";
  EXPECT_EQ(drain(p.theirs.get()), encode_frame(1, payload));
}

TEST(Frames, ReadTakesOneJsonValueWithinTheLimit) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string error_start;
  };
  // 65534 letters and two quotes make 65536 bytes, the largest payload that is accepted.
  const std::string biggest = "\"" + std::string(65534, 'a') + "\"";
  const Case cases[] = {
      {"a payload of exactly 65536 bytes", encode_frame(1, biggest), true, ""},
      {"white space around the value", encode_frame(3, " \n{\"a\":1}\t "), true, ""},
      {"an empty payload", encode_frame(1, ""), false, "Discord IPC payload is not JSON"},
      {"bytes after the value", encode_frame(1, "{} x"), false, "Discord IPC payload is not JSON"},
      {"two values", encode_frame(1, "{}{}"), false, "Discord IPC payload is not JSON"},
      {"end of stream in the header", std::string("\x01\0\0", 3), false, std::string(kStreamEnded)},
      {"end of stream in the payload", encode_frame(1, "{\"a\":1}").substr(0, 12), false, std::string(kStreamEnded)},
  };
  for (const auto& c : cases) {
    auto p = make_pair();
    // Writes from a second thread because the biggest frame may not fit the socket buffer, and a
    // send before the read could then block for good. The shutdown makes the stream end: without
    // it the two cut-off rows would run into the deadline instead. The row cut in the payload
    // keeps 12 of 15 bytes, the header and 4 of the 7 after it.
    std::thread writer([&] { put(p.theirs.get(), c.bytes); ::shutdown(p.theirs.get(), SHUT_WR); });
    auto f = p.ours.recv_frame();
    writer.join();
    EXPECT_EQ(f.has_value(), c.ok) << c.name << ": " << (f ? "" : f.error());
    if (!f) {
      EXPECT_TRUE(f.error().starts_with(c.error_start)) << c.name << ": " << f.error();
    }
  }
}

TEST(Frames, OversizedLengthIsRefusedAndItsPayloadLeftUnread) {
  auto p = make_pair();
  put(p.theirs.get(), std::string("\x01\0\0\0\x01\0\x01\0", 8) + "Z rest");  // 65537
  auto f = p.ours.recv_frame();
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), kFrameTooLarge);
  char next = 0;
  // Reads past the socket object from the same descriptor: the first byte still waiting must be
  // the first one after the header.
  ASSERT_EQ(::recv(p.our_fd, &next, 1, MSG_DONTWAIT), 1);
  EXPECT_EQ(next, 'Z');
}

// Each byte arrives well within the deadline, the frame as a whole does not.
TEST(Frames, DeadlineCoversTheWholeFrameNotEachCall) {
  auto p = make_pair(150ms);
  std::atomic<bool> stop{false};
  // The frame has 8 + 47 = 55 bytes, and at 20 ms each it needs more than a second, so only a few
  // bytes arrive within 150 ms.
  std::string bytes = encode_frame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
  std::thread trickle([&] {
    for (char b : bytes) {
      if (stop) return;
      (void)::send(p.theirs.get(), &b, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(20ms);
    }
  });
  auto f = p.ours.recv_frame();
  // Set before the join, so that the thread stops at its next byte and does not send the rest of
  // the frame.
  stop = true;
  trickle.join();
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), kTimedOut);

  // A client that reads nothing: a frame larger than the socket buffers cannot be written in time.
  auto w = p.ours.send_frame(1, json::Value(std::string(2 << 20, 'x')));
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), kTimedOut);
}

TEST(Handshake, OnlyOpcodeOneWithJsonIsAccepted) {
  struct Case {
    const char* name;
    std::string answer;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"READY", encode_frame(1, R"({"cmd":"DISPATCH","evt":"READY"})"), ""},
      {"opcode 2 (close)", encode_frame(2, R"({"code":4000,"message":"Invalid Client ID"})"),
       std::string(kHandshakeRejected)},
      {"opcode 0", encode_frame(0, "{}"), std::string(kHandshakeRejected)},
      {"opcode 1, empty payload", encode_frame(1, ""), "Discord IPC payload is not JSON"},
      {"no answer", "", std::string(kTimedOut)},
  };
  for (const auto& c : cases) {
    auto p = make_pair(100ms);
    // The answer is put into the buffer before the question is asked, so no second thread is
    // needed. The row without an answer sends nothing, and the handshake has to run into its 100
    // ms deadline.
    if (!c.answer.empty()) put(p.theirs.get(), c.answer);
    auto h = p.ours.handshake("1234567890123456789");
    // The request must be the same whatever the answer was, so it is checked in the failing rows
    // too.
    EXPECT_EQ(drain(p.theirs.get()), encode_frame(0, R"({"client_id":"1234567890123456789","v":1})")) << c.name;
    if (c.error.empty()) EXPECT_TRUE(h) << c.name << ": " << h.error();
    else {
      ASSERT_FALSE(h) << c.name;
      EXPECT_TRUE(h.error().starts_with(c.error)) << c.name << ": " << h.error();
    }
  }
}

TEST(SetActivity, ClearCarriesThePidAloneAndNoAnswerIsNoFailure) {
  auto p = make_pair(100ms);
  // The client never answers: the call still succeeds, once the reply's deadline has passed.
  ASSERT_TRUE(p.ours.set_activity(json::Value{{"state", "s"}}));
  ASSERT_TRUE(p.ours.set_activity(std::nullopt));
  // Nothing has read this end so far, so the frames of both calls are still there and come out in
  // the order they were sent.
  auto sent = payloads(drain(p.theirs.get()));
  ASSERT_EQ(sent.size(), 2u);
  const auto& set = sent[0];
  const auto& clear = sent[1];
  EXPECT_EQ(set["args"], (json::Value{{"activity", {{"state", "s"}}}, {"pid", ::getpid()}}));
  // Clearing leaves the activity member out altogether; a null in its place would not compare
  // equal.
  EXPECT_EQ(clear["args"], (json::Value{{"pid", ::getpid()}}));
  EXPECT_EQ(clear["cmd"], "SET_ACTIVITY");
  // Nanoseconds since the epoch have 19 digits from 2001 to 2286, so the fixed length holds for
  // the current time.
  EXPECT_TRUE(std::regex_match(clear["nonce"].get<std::string>(), std::regex("vh-mc-[0-9]{19}")));

  // A client that has gone away fails the send (not the process: no SIGPIPE).
  p.theirs = platform::Fd();
  EXPECT_FALSE(p.ours.set_activity(std::nullopt));
}

TEST(SetActivity, NonceIsNanosecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  // The digits have to come out exactly, down to the last nanosecond; a detour through a double
  // would round them.
  EXPECT_EQ(nonce_at(system_clock::time_point(std::chrono::nanoseconds(1'767'225'600'123'456'789))),
            "vh-mc-1767225600123456789");
  // A time before the epoch gives 0, so that no minus sign gets into the nonce.
  EXPECT_EQ(nonce_at(system_clock::time_point(-1s)), "vh-mc-0");
}

}  // namespace
}  // namespace discord_presence
