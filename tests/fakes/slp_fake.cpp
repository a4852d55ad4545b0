/*
 * Plays the server's side of a status exchange for clients under test. The accept thread hands
 * each connection to serve(), which parses the handshake, takes the status request, answers as the
 * mode and script say, and reads the ping. Accepting and reading wait in polls of kTickMs and look
 * at stop_ between them, which lets the destructor join threads whose client is still connected.
 * The lists of handshakes and connection threads are touched by several threads and are guarded by
 * mutex_.
 */
#include "fakes/slp_fake.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "online/server_ping.hpp"
#include "support/send_all.hpp"

namespace testing_support {

namespace {

constexpr int kTickMs = 20;

// A socket bound to a loopback port the system picks; listening unless told otherwise.
int loopback_socket(std::uint16_t& port, bool listening) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // sin_port is still zero here, which lets the kernel choose the port, so getsockname has to come
  // after bind to learn which one it was.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 16) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("SlpFake: no loopback socket");
  }
  port = ntohs(a.sin_port);
  return fd;
}

int loopback_listener(std::uint16_t& port) { return loopback_socket(port, true); }

std::string packet(const std::string& body) {
  std::string out;
  online::append_varint(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

// With bytes set to 5 the body is the id 0 and four 'x', so the length prefix says 5 and no JSON
// is sent. With 0 it is a normal answer: the id, the length of the text, the text.
std::string status_answer(std::size_t bytes) {
  if (bytes > 0) return packet(std::string(1, '\0') + std::string(bytes - 1, 'x'));
  const std::string text =
      R"({"version":{"name":"1.7.10","protocol":5},"players":{"max":30,"online":0},"description":"Brightmoor #1"})";
  std::string body(1, '\0');
  online::append_varint(body, static_cast<std::uint32_t>(text.size()));
  return packet(body + text);
}

}  // namespace

SlpFake::SlpFake(Mode mode, int packets_before_pong)
    : SlpFake(mode, Script{.packets_before_pong = packets_before_pong}) {}

SlpFake::SlpFake(Mode mode, Script script) : mode_(mode), script_(script) {
  // Listening starts before the thread does, so port() is valid and a client can connect as soon
  // as the constructor returns.
  listen_fd_ = loopback_listener(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

SlpFake::~SlpFake() {
  stop_ = true;
  // The acceptor goes first, since it alone adds to connections_. The other threads are then
  // joined without the lock, because serve() takes mutex_ to record its handshake and could
  // otherwise never finish.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard l(mutex_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listen_fd_);
}

std::vector<SlpFake::Handshake> SlpFake::handshakes() const {
  std::lock_guard l(mutex_);
  return handshakes_;
}

std::uint16_t SlpFake::refusing_port() {
  // Bound but never listening, and kept open for the rest of the tests: a closed port could be taken again by
  // the next fake, and would then answer.
  std::uint16_t port = 0;
  (void)loopback_socket(port, false);
  return port;
}

void SlpFake::accept_loop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kTickMs) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard l(mutex_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

bool SlpFake::read_exact(int fd, std::string& out, std::size_t n) {
  out.clear();
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (stop_) return false;
    if (::poll(&p, 1, kTickMs) <= 0) continue;
    char buf[4096];
    // Asks for no more than is still missing, so the bytes of a following packet stay in the
    // socket for the next read.
    ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) return false;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

bool SlpFake::read_varint(int fd, std::uint32_t& out) {
  std::string byte;
  auto v = online::read_varint([&]() -> std::optional<std::uint8_t> {
    if (!read_exact(fd, byte, 1)) return std::nullopt;
    return static_cast<std::uint8_t>(byte[0]);
  });
  if (v) out = *v;
  return v.has_value();
}

void SlpFake::hold(int fd) {
  std::string ignored;
  while (read_exact(fd, ignored, 1)) {
  }
}

void SlpFake::send_status(int fd) {
  const std::string answer = status_answer(script_.status_bytes);
  if (script_.trickle.count() == 0) return send_all(fd, answer);
  for (char c : answer) {
    // A client that gave up in the middle of the answer makes send fail here instead of raising
    // SIGPIPE, which would end the test process.
    if (stop_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
    std::this_thread::sleep_for(script_.trickle);
  }
}

void SlpFake::serve(int fd) {
  if (mode_ == Mode::Silent) return hold(fd);
  // The handshake: id 0, protocol, host, port, next state.
  std::uint32_t length = 0;
  std::string body;
  if (!read_varint(fd, length) || length > 1024 || !read_exact(fd, body, length)) return;
  if (body.empty() || body[0] != 0) return;
  Handshake h;
  std::size_t at = 1;
  auto next = [&]() -> std::optional<std::uint8_t> {
    if (at >= body.size()) return std::nullopt;
    return static_cast<std::uint8_t>(body[at++]);
  };
  auto protocol = online::read_varint(next);
  auto host_length = online::read_varint(next);
  if (!protocol || !host_length || at + *host_length + 2 > body.size()) return;
  h.protocol = *protocol;
  h.host = body.substr(at, *host_length);
  at += *host_length;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(body[i]); };
  h.port = static_cast<std::uint16_t>((byte(at) << 8) | byte(at + 1));
  at += 2;
  auto next_state = online::read_varint(next);
  if (!next_state) return;
  h.next_state = *next_state;
  std::string request;
  // The request is length 1 and id 0. The explicit size 2 keeps the zero byte, which would
  // otherwise end the literal.
  h.status_request = read_exact(fd, request, 2) && request == std::string("\x01\x00", 2);
  auto record = [&] {
    std::lock_guard l(mutex_);
    handshakes_.push_back(h);
  };
  if (!h.status_request) return record();

  switch (mode_) {
    case Mode::OversizedLength: {
      std::string announce;
      online::append_varint(announce, online::kMaxSlpPacketBytes + 1);
      send_all(fd, announce);
      record();
      return hold(fd);
    }
    case Mode::OverlongVarint:
      send_all(fd, "\xff\xff\xff\xff\x8f");
      record();
      return hold(fd);
    case Mode::CloseMidPacket:
      send_all(fd, packet(std::string(100, 'x')).substr(0, 11));
      return record();
    case Mode::EmptyStatus: send_all(fd, std::string(1, '\0')); break;
    default: send_status(fd); break;
  }
  // The ping: length 9, id 1, eight bytes of time.
  if (read_exact(fd, h.ping, 10) && h.ping[0] != 9) h.ping.clear();
  // Recorded before the pong goes out, so a client that has its pong finds the handshake in
  // handshakes().
  record();
  if (mode_ == Mode::NoPong) return hold(fd);
  for (int i = 0; i < script_.packets_before_pong; ++i) send_all(fd, packet("\x02"));
  std::string pong = h.ping;
  if (!pong.empty()) send_all(fd, pong);  // the same ten bytes: length, id 1, the time echoed
  hold(fd);
}

}  // namespace testing_support
