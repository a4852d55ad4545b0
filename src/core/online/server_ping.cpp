/*
 * Measures the round trip of one ping over a fresh TCP connection. A call takes the process-wide
 * slot, looks the host up on a detached thread, connects, sends the handshake with the status
 * request, reads the status answer and only then times ping to pong. A failed step ends the call
 * with nothing. Either the caller or the lookup thread frees the slot, and the flags in their
 * shared lookup state, changed under its mutex, decide which.
 */
#include "online/server_ping.hpp"

#include <fcntl.h>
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
#include <system_error>
#include <thread>

#include "platform/fd.hpp"

namespace online {

namespace {

using Clock = std::chrono::steady_clock;

// Taken by the running ping; a lookup that was left behind gives it back when it returns.
std::atomic<bool>& ping_slot() {
  static std::atomic<bool> taken{false};
  return taken;
}

// Shared by the waiting caller and the lookup thread; the mutex guards every field below. Once
// left_behind is set, nobody reads the result and the thread owes the slot its release.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool left_behind = false;
  std::optional<SocketAddress> result;
};

// The resolver runs on a thread of its own, so a lookup that hangs costs the caller resolve_timeout only.
// Answers nothing in `finished` when the lookup was left behind; it then frees the ping slot itself.
struct Resolved {
  bool finished = true;
  std::optional<SocketAddress> address;
};
// Waits on the condition variable for the detached thread, at most resolve_timeout. The caller
// must hold the ping slot, and keeps the duty to free it only when `finished` is true.
Resolved resolve_bounded(const std::string& host, std::uint16_t port, const PingOptions& options) {
  // Shared ownership, because the thread may outlive this call and still has to lock the mutex.
  auto lookup = std::make_shared<Lookup>();
  try {
    // The resolver, host and port are captured by value: the caller's references may be gone when
    // a slow lookup returns.
    std::thread([lookup, resolve = options.resolve, host, port] {
      std::optional<SocketAddress> r;
      // An exception leaving a thread's function would terminate the process; here it counts as no
      // address.
      try {
        r = resolve(host, port);
      } catch (...) {
      }
      std::lock_guard l(lookup->mutex);
      lookup->result = std::move(r);
      lookup->done = true;
      // Checked under the mutex that the waiter holds when it gives up, so either the waiter sees
      // `done` or this thread sees `left_behind`, and the slot is freed once.
      if (lookup->left_behind) ping_slot().store(false);
      lookup->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread was started, so this answers finished without an address and the caller frees the
    // slot.
    return {};
  }
  std::unique_lock l(lookup->mutex);
  if (lookup->done_cv.wait_for(l, options.resolve_timeout, [&] { return lookup->done; })) return {true, lookup->result};
  // wait_for has taken the lock again, so the thread cannot finish between the failed check and
  // this line.
  lookup->left_behind = true;
  return {false, std::nullopt};
}

// Expects a non-blocking socket: connect then returns at once and poll does the waiting, which is
// what bounds the time.
bool connect_within(int fd, const SocketAddress& a, std::chrono::milliseconds timeout) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  // A fixed deadline, so that polls restarted after a signal do not stretch the timeout.
  const auto deadline = Clock::now() + timeout;
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    break;
  }
  // poll also reports a socket whose connection failed; SO_ERROR tells the two apart.
  int err = 0;
  socklen_t len = sizeof err;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

// Blocking again, with the per-operation timeouts; failures of these settings are ignored.
void set_io_options(int fd, std::chrono::milliseconds timeout) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  platform::set_socket_timeouts(fd, timeout);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool recv_exact(int fd, char* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // closed, timed out or failed
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// One packet's body of 1 (or, with `allow_empty`, 0) to 262,144 bytes; the length is checked before anything
// is allocated.
std::optional<std::string> read_packet(int fd, bool allow_empty) {
  // The length is read byte by byte, so nothing of the body is consumed before its size is known.
  auto length = read_varint([fd]() -> std::optional<std::uint8_t> {
    char c;
    if (!recv_exact(fd, &c, 1)) return std::nullopt;
    return static_cast<std::uint8_t>(c);
  });
  // Refusing an empty body is what lets the pong loop read the first byte without a check.
  if (!length || *length > kMaxSlpPacketBytes || (*length == 0 && !allow_empty)) return std::nullopt;
  std::string body(*length, '\0');
  if (!recv_exact(fd, body.data(), body.size())) return std::nullopt;
  return body;
}

std::int64_t unix_ms_now() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, ms.count());
}

std::optional<std::uint64_t> exchange(const SocketAddress& address, const std::string& host, std::uint16_t port,
                                      const PingOptions& options) {
  // Opened non-blocking for connect_within; set_io_options makes it blocking again before the
  // first send.
  platform::Fd s(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s || !connect_within(s.get(), address, options.connect_timeout)) return std::nullopt;
  set_io_options(s.get(), options.io_timeout);
  if (!send_all(s.get(), handshake_and_status_request(host, port))) return std::nullopt;
  if (!read_packet(s.get(), true)) return std::nullopt;  // the status answer: not looked at
  const std::int64_t payload = unix_ms_now();
  // The steady clock does the timing, since the wall clock used for the payload can be set back or
  // forward meanwhile.
  const auto start = Clock::now();
  if (!send_all(s.get(), ping_packet(payload))) return std::nullopt;
  // Packets with another id are skipped, but only four are read, so a server that keeps sending
  // others cannot hold the call.
  for (int i = 0; i < 4; ++i) {
    auto packet = read_packet(s.get(), false);
    if (!packet) return std::nullopt;
    if (static_cast<std::uint8_t>((*packet)[0]) == 0x01) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ms));
    }
  }
  return std::nullopt;
}

}  // namespace

// The bytes 0xAC 0x02 give 44 | (2 << 7) = 300.
std::optional<std::uint32_t> read_varint(const std::function<std::optional<std::uint8_t>()>& next_byte) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    auto b = next_byte();
    if (!b) return std::nullopt;
    if (i == 4) {
      // Four bytes have filled 28 bits, so the fifth can add only 4 more and must not announce a
      // sixth.
      if (*b & 0x80) return std::nullopt;
      return value | (static_cast<std::uint32_t>(*b & 0x0F) << 28);
    }
    value |= static_cast<std::uint32_t>(*b & 0x7F) << (7 * i);
    if (!(*b & 0x80)) return value;
  }
  return std::nullopt;  // not reached
}

// 300 becomes 0xAC 0x02. The loop tests at its end, so 0 still writes one byte.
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
  // High byte first: port 25565 is 0x63DD and goes out as 0x63 0xDD.
  body.push_back(static_cast<char>(port >> 8));
  body.push_back(static_cast<char>(port & 0xFF));
  append_varint(body, 1);  // next state: status
  std::string out;
  // The length counts the body alone, so the body is built first. The host "localhost" gives 1 + 1
  // + 1 + 9 + 2 + 1 = 15.
  append_varint(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  // One byte of length, then id 0; the explicit size keeps the NUL that a plain literal would
  // lose.
  out += std::string("\x01\x00", 2);  // status request
  return out;
}

std::string ping_packet(std::int64_t unix_ms) {
  // Length 9: one byte of id and the eight bytes of the time.
  std::string out("\x09\x01", 2);
  auto v = static_cast<std::uint64_t>(unix_ms);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  return out;
}

// Takes whichever address family getaddrinfo puts first; later addresses are not tried.
std::optional<SocketAddress> resolve_first(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return std::nullopt;
  SocketAddress a;
  a.length = std::min<socklen_t>(list->ai_addrlen, sizeof a.storage);
  std::memcpy(&a.storage, list->ai_addr, a.length);
  ::freeaddrinfo(list);
  return a;
}

std::optional<std::uint64_t> measure_mc_slp_ping_ms(const std::string& host, std::uint16_t port,
                                                    const PingOptions& options) {
  // A NUL would cut the name short in the lookup: that would ping another host than the one named.
  if (host.find('\0') != std::string::npos) return std::nullopt;
  bool free = false;
  // Test and set in one atomic step, so of two calls at once only one goes on.
  if (!ping_slot().compare_exchange_strong(free, true)) return std::nullopt;
  Resolved resolved = resolve_bounded(host, port, options);
  if (!resolved.finished) return std::nullopt;  // the lookup frees the slot when it comes back
  // Declared only after the `finished` check: any earlier, it would free a slot that a left-behind
  // lookup still holds.
  struct FreeSlot {
    ~FreeSlot() { ping_slot().store(false); }
  } free_slot;
  if (!resolved.address) return std::nullopt;
  return exchange(*resolved.address, host, port, options);
}

}  // namespace online
