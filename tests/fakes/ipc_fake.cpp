/*
 * Plays the server side of a framed IPC protocol on a Unix socket and records what clients send.
 * One thread runs Impl::serve, which polls the listener, the connections and a wake pipe, cuts
 * incoming bytes into frames and answers each according to the chosen IpcAnswer. Tests read the
 * records under a mutex, or wait on a condition variable signalled after each new frame and each
 * close by a client. The destructor wakes the thread through the pipe and joins it before closing
 * the descriptors it polls.
 */
#include "fakes/ipc_fake.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "discord_presence/ipc.hpp"
#include "support/send_all.hpp"

namespace testing_support {

namespace {

constexpr const char* kReady =
    R"({"cmd":"DISPATCH","data":{"config":{"api_endpoint":"//discord.com/api","cdn_host":"cdn.discordapp.com",)"
    R"("environment":"production"},"user":{"avatar":null,"discriminator":"0","id":"1","username":"stand-in"},"v":1},)"
    R"("evt":"READY","nonce":null})";

// Reads four bytes, lowest first: 04 01 00 00 gives 4 + 256 = 260. The cast to unsigned char stops
// bytes of 0x80 and above from being sign-extended. The caller ensures that at + 4 is within s.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

sockaddr_un address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, because a terminating zero must fit; the
  // zeroed struct supplies it.
  if (path.native().size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return addr;
}

// bind creates the socket file and fails if the path already exists. The caller owns the returned
// descriptor.
int bound_socket(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = address_of(path);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot bind " + path.string());
  return fd;
}

}  // namespace

// A payload that does not parse gives JSON null instead of an error.
json::Value IpcFrame::json() const { return json::parse_value(payload).value_or(nullptr); }

struct IpcFake::Impl {
  struct Conn {
    int id;
    int fd;
    // Bytes received but not yet forming a whole frame.
    std::string buffer;
  };

  std::filesystem::path path;
  IpcAnswer answer;
  int listener = -1;
  int wake[2] = {-1, -1};
  std::thread thread;

  // Guards frames, closed and accepted, which the serving thread writes and tests read.
  mutable std::mutex m;
  mutable std::condition_variable changed;
  std::vector<IpcFrame> frames;
  std::set<int> closed;
  int accepted = 0;

  // Opcode 0 is the handshake and gets the ready or reject answer; any other opcode gets a
  // SET_ACTIVITY reply.
  void respond(Conn& c, const IpcFrame& f) {
    if (f.opcode == 0) {
      if (answer == IpcAnswer::Reject) {
        // Closing only the sending side lets the client read this frame and then the end of the
        // stream, while its own data can still be received.
        send_all(c.fd, discord_presence::encode_frame(2, R"({"code":4000,"message":"Invalid Client ID"})"));
        ::shutdown(c.fd, SHUT_WR);
      } else {
        send_all(c.fd, discord_presence::encode_frame(1, answer == IpcAnswer::EmptyReady ? "" : kReady));
      }
      return;
    }
    if (answer == IpcAnswer::SilentCommands) return;
    json::Value reply = {{"cmd", "SET_ACTIVITY"}, {"data", nullptr}, {"evt", nullptr}};
    // The nonce is echoed so that the client can match the reply to its command; without one the
    // reply has no nonce.
    if (auto sent = f.json(); sent.is_object() && sent.contains("nonce")) reply["nonce"] = sent["nonce"];
    send_all(c.fd, discord_presence::encode_frame(1, json::dump_compact(reply)));
  }

  // Takes every whole frame off the connection's buffer.
  void take_frames(Conn& c) {
    while (c.buffer.size() >= 8) {
      // A frame is a 4-byte opcode, a 4-byte payload length and the payload. With a length of 20
      // the frame takes 28 bytes: 27 buffered bytes wait for more, while 30 yield one frame and
      // leave 2.
      std::size_t length = u32_at(c.buffer, 4);
      if (c.buffer.size() < 8 + length) return;
      IpcFrame f{c.id, u32_at(c.buffer, 0), c.buffer.substr(8, length), c.buffer.substr(0, 8 + length)};
      c.buffer.erase(0, 8 + length);
      {
        // Recorded before the answer is sent, so a client that has its reply can rely on the frame
        // being listed.
        std::lock_guard l(m);
        frames.push_back(f);
      }
      changed.notify_all();
      respond(c, f);
    }
  }

  void serve() {
    // Used by this thread alone, so it needs no lock.
    std::vector<Conn> conns;
    for (;;) {
      // Slot 0 is the wake pipe and slot 1 the listener, so connection i sits in slot i + 2.
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
      for (auto& c : conns) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          std::lock_guard l(m);
          conns.push_back({accepted++, fd, {}});
        }
      }
      // Bounded by fds, not conns: a connection accepted just above has no poll slot until the
      // next round.
      for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
        if (!fds[i + 2].revents) continue;
        Conn& c = conns[i];
        char buf[4096];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
          c.buffer.append(buf, static_cast<std::size_t>(n));
          take_frames(c);
          continue;
        }
        ::close(c.fd);
        // Only marked here and erased after the loop, because removing it now would break the
        // match between conns and fds.
        c.fd = -1;
        {
          std::lock_guard l(m);
          closed.insert(c.id);
        }
        changed.notify_all();
      }
      std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
    }
    // Connections still open at shutdown are closed without being added to closed.
    for (auto& c : conns) ::close(c.fd);
  }
};

IpcFake::IpcFake(std::filesystem::path socket_path, IpcAnswer answer) : impl_(std::make_unique<Impl>()) {
  impl_->path = std::move(socket_path);
  impl_->answer = answer;
  impl_->listener = bound_socket(impl_->path);
  if (::listen(impl_->listener, 16) != 0 || ::pipe2(impl_->wake, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on " + impl_->path.string());
  // Started last, since the thread uses the listener and the pipe at once. Clients that connect
  // earlier wait in the listen backlog.
  impl_->thread = std::thread([this] { impl_->serve(); });
}

IpcFake::~IpcFake() {
  (void)::write(impl_->wake[1], "x", 1);
  // The byte written above ends the poll; the descriptors may be closed only after the thread is
  // gone.
  impl_->thread.join();
  ::close(impl_->listener);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
  // The error code form keeps the destructor from throwing, for instance when a test already
  // removed the file.
  std::error_code ec;
  std::filesystem::remove(impl_->path, ec);
}

const std::filesystem::path& IpcFake::path() const { return impl_->path; }

std::vector<IpcFrame> IpcFake::frames() const {
  std::lock_guard l(impl_->m);
  return impl_->frames;
}

int IpcFake::connections() const {
  std::lock_guard l(impl_->m);
  return impl_->accepted;
}

// count is the total since construction, not the number of new frames, so it returns at once if
// enough have arrived. False means the time ran out.
bool IpcFake::wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock l(impl_->m);
  return impl_->changed.wait_for(l, timeout, [&] { return impl_->frames.size() >= count; });
}

bool IpcFake::wait_closed(int connection, std::chrono::milliseconds timeout) const {
  std::unique_lock l(impl_->m);
  return impl_->changed.wait_for(l, timeout, [&] { return impl_->closed.contains(connection); });
}

bool IpcFake::closed(int connection) const {
  std::lock_guard l(impl_->m);
  return impl_->closed.contains(connection);
}

// Closing a bound socket leaves its file behind, so the path exists but connecting to it is
// refused.
void make_stale_socket(const std::filesystem::path& path) { ::close(bound_socket(path)); }

}  // namespace testing_support
