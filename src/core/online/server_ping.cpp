/*
 * Times one ping to a game server over a fresh TCP connection. measure_mc_slp_ping_ms fixes the
 * overall deadline, has the name resolved on a separate thread, then hands the address to
 * exchange, which connects, sends the handshake with the status request, reads that answer and
 * only then times the ping. The socket helpers take their limits from a Timed value and report
 * failure without its cause. The count of outstanding look-ups is the only state that calls share.
 */
#include "online/server_ping.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fd.hpp"

namespace online {

namespace {

using Clock = std::chrono::steady_clock;

// Look-ups whose thread has not come back yet, whether their caller still waits or has left.
std::atomic<int>& pending_lookups() {
  static std::atomic<int> count{0};
  return count;
}

// Raises the count only while it is below the limit. When another thread changes it in between,
// compare_exchange_weak reloads n and the limit is tested again: of two callers that both saw 3,
// one makes it 4 and the other then reads 4 and is refused.
bool take_lookup_slot() {
  int n = pending_lookups().load();
  do {
    if (n >= kMaxPendingLookups) return false;
  } while (!pending_lookups().compare_exchange_weak(n, n + 1));
  return true;
}

// Meeting point of a waiting caller and its resolver thread. Both hold it through a shared_ptr,
// because either may finish first; `mutex` guards `done` and `result`.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::optional<SocketAddress> result;
};

// The resolver on a thread of its own, waited for until `until` at most; a look-up that is still out then is
// left behind and gives its slot back when it returns.
std::optional<SocketAddress> resolve_until(const std::string& host, std::uint16_t port, const Resolver& resolve,
                                           Clock::time_point until) {
  // From here the slot must be given back exactly once: by the thread when the resolver returns,
  // or by the catch below when the thread could not be started.
  if (!take_lookup_slot()) return std::nullopt;
  auto lookup = std::make_shared<Lookup>();
  try {
    // Everything is captured by value, since the detached thread may outlive this call and the
    // caller's strings.
    std::thread([lookup, resolve, host, port] {
      std::optional<SocketAddress> r;
      // An exception leaving a thread's function would end the process, so a resolver that throws
      // counts as one that found nothing.
      try {
        r = resolve(host, port);
      } catch (...) {
      }
      std::lock_guard l(lookup->mutex);
      pending_lookups().fetch_sub(1);  // before `done`: a caller that goes on finds the slot free again
      lookup->result = std::move(r);
      lookup->done = true;
      lookup->done_cv.notify_all();
    }).detach();
  } catch (...) {
    pending_lookups().fetch_sub(1);
    return std::nullopt;
  }
  std::unique_lock l(lookup->mutex);
  // The predicate covers a spurious wake-up as well as a thread that finished before the wait
  // began, whose notification nobody heard.
  if (!lookup->done_cv.wait_until(l, until, [&] { return lookup->done; })) return std::nullopt;
  return lookup->result;
}

using platform::try_again;

// The connection's clock: every wait is bounded by the step limit and by the deadline of the whole ping.
struct Timed {
  int fd;
  std::chrono::milliseconds step;
  Clock::time_point deadline;
  // Computed anew for each wait, so a step limit restarts whenever some bytes get through, while
  // `deadline` stays fixed. With 2.5 s steps and 1 s left, the wait ends after 1 s.
  Clock::time_point step_end() const { return std::min(Clock::now() + step, deadline); }
};

bool connect_within(const Timed& t, const SocketAddress& a) {
  if (::connect(t.fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return true;
  // The socket is non-blocking, so EINPROGRESS is the usual answer. After EINTR the connection
  // also goes on in the background, and it is waited for rather than started again.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (platform::wait_ready(t.fd, POLLOUT, t.step_end()) != 0) return false;
  // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded.
  int err = 0;
  socklen_t len = sizeof err;
  return ::getsockopt(t.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

bool send_all(const Timed& t, std::string_view bytes) {
  while (!bytes.empty()) {
    if (platform::wait_ready(t.fd, POLLOUT, t.step_end()) != 0) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would by default end the process. A partial send drops the sent bytes from the view and
    // loops for the rest.
    ssize_t n = ::send(t.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    else if (n == 0 || !try_again(errno)) return false;
  }
  return true;
}

bool recv_exact(const Timed& t, char* out, std::size_t size) {
  while (size > 0) {
    // A socket reported ready may still have nothing to give; try_again then sends the loop back
    // to this wait instead of failing.
    if (platform::wait_ready(t.fd, POLLIN, t.step_end()) != 0) return false;
    ssize_t n = ::recv(t.fd, out, size, MSG_DONTWAIT);
    if (n > 0) {
      out += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0 || !try_again(errno)) {
      return false;  // closed or failed
    }
  }
  return true;
}

// One packet's body of 1 (or, with `allow_empty`, 0) to 262,144 bytes; the length is checked before anything
// is allocated.
std::optional<std::string> read_packet(const Timed& t, bool allow_empty) {
  // The length prefix is read a byte at a time because its own size is unknown until its last
  // byte, and reading further would swallow part of the body.
  auto length = read_varint([&t]() -> std::optional<std::uint8_t> {
    char c;
    if (!recv_exact(t, &c, 1)) return std::nullopt;
    return static_cast<std::uint8_t>(c);
  });
  if (!length || *length > kMaxSlpPacketBytes || (*length == 0 && !allow_empty)) return std::nullopt;
  std::string body(*length, '\0');
  if (!recv_exact(t, body.data(), body.size())) return std::nullopt;
  return body;
}

// Wall-clock time, used only as the ping's payload; the elapsed time comes from the steady clock,
// which a clock adjustment cannot move.
std::int64_t unix_ms_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, ms.count());
}

std::optional<std::uint64_t> exchange(const SocketAddress& address, const std::string& host, std::uint16_t port,
                                      const PingOptions& options, Clock::time_point deadline) {
  platform::Fd s(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return std::nullopt;
  if (!connect_within({s.get(), options.connect_timeout, deadline}, address)) return std::nullopt;
  // With Nagle's algorithm off, the small ping packet is not held back for an earlier
  // acknowledgement, which would inflate the measured time.
  int one = 1;
  ::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a failure is ignored
  const Timed t{s.get(), options.io_timeout, deadline};
  if (!send_all(t, handshake_and_status_request(host, port))) return std::nullopt;
  // It still has to be read completely, or its bytes would be taken for the start of the pong.
  if (!read_packet(t, true)) return std::nullopt;  // the status answer: not looked at
  const std::int64_t payload = unix_ms_now();
  const auto start = Clock::now();
  if (!send_all(t, ping_packet(payload))) return std::nullopt;
  // Packets with another id are passed over, up to four in total, so a talkative server cannot
  // keep the loop going. Indexing byte 0 is valid because read_packet refuses an empty body here.
  for (int i = 0; i < 4; ++i) {
    auto packet = read_packet(t, false);
    if (!packet) return std::nullopt;
    if (static_cast<std::uint8_t>((*packet)[0]) == 0x01) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // A reply within the same millisecond would count as 0, so it is raised to 1.
      return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ms));
    }
  }
  return std::nullopt;
}

}  // namespace

// For example, the bytes 0xAC 0x02 give 0x2C | (2 << 7) = 44 + 256 = 300.
std::optional<std::uint32_t> read_varint(const std::function<std::optional<std::uint8_t>()>& next_byte) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    auto b = next_byte();
    if (!b) return std::nullopt;
    if (i == 4) {
      if (*b & 0x80) return std::nullopt;
      return value | (static_cast<std::uint32_t>(*b & 0x0F) << 28);
    }
    value |= static_cast<std::uint32_t>(*b & 0x7F) << (7 * i);
    if (!(*b & 0x80)) return value;
  }
  return std::nullopt;  // not reached
}

// The do-while writes one byte even for 0. 300 leaves 44 with the continuation bit, 0xAC, and then
// 0x02.
void append_varint(std::string& out, std::uint32_t value) {
  do {
    std::uint8_t b = value & 0x7F;
    value >>= 7;
    if (value) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (value);
}

std::string handshake_and_status_request(std::string_view host, std::uint16_t port) {
  std::string body;
  append_varint(body, 0x00);  // handshake
  append_varint(body, 5);     // protocol of 1.7.10
  append_varint(body, static_cast<std::uint32_t>(host.size()));
  body += host;
  // The port is big-endian, unlike the VarInts around it: 25565 is 0x63DD and goes out as 0x63,
  // 0xDD.
  body.push_back(static_cast<char>(port >> 8));
  body.push_back(static_cast<char>(port & 0xFF));
  append_varint(body, 1);  // next state: status
  std::string out;
  // The length counts the body alone, so the body has to be complete before its prefix can be
  // written.
  append_varint(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  // The explicit size 2 keeps the trailing zero byte, at which a plain C string would end. The two
  // bytes are length 1 and packet id 0.
  out += std::string("\x01\x00", 2);  // status request
  return out;
}

std::string ping_packet(std::int64_t unix_ms) {
  // Length 9 is the id byte plus the eight payload bytes appended below.
  std::string out("\x09\x01", 2);
  auto v = static_cast<std::uint64_t>(unix_ms);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  return out;
}

std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return std::nullopt;
  SocketAddress a;
  // The copied length is capped at the storage size, so memcpy cannot write past it; the copy also
  // lets the list be freed before returning.
  a.length = std::min<socklen_t>(list->ai_addrlen, sizeof a.storage);
  std::memcpy(&a.storage, list->ai_addr, a.length);
  ::freeaddrinfo(list);
  return a;
}

int pending_lookup_count() { return pending_lookups().load(); }

std::optional<std::uint64_t> measure_mc_slp_ping_ms(const std::string& host, std::uint16_t port,
                                                    const PingOptions& options) {
  // Set before the look-up, so time spent resolving is taken from what the connection and the
  // exchange may use.
  const auto deadline = Clock::now() + options.deadline;
  // A NUL would cut the name short in the lookup: that would ping another host than the one named.
  if (host.find('\0') != std::string::npos) return std::nullopt;
  auto address =
      resolve_until(host, port, options.resolve, std::min(Clock::now() + options.resolve_timeout, deadline));
  if (!address) return std::nullopt;
  return exchange(*address, host, port, options, deadline);
}

}  // namespace online
