/*
 * Receives the browser's redirect with a small poll loop on one thread. bind_loopback opens the
 * port, set_nonblocking must follow before wait, and wait then collects request heads from many
 * connections until one carries a believed "/callback" target. That connection is handed to the
 * caller unanswered; the others are answered or closed here. An empty Fd marks a finished
 * connection, and sweeps between the loop's stages remove it.
 */
#include "auth/callback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fmt/format.h>
#include <vector>

#include "auth/result_page.hpp"
#include "platform/fs.hpp"

namespace auth {

namespace {

using Clock = std::chrono::steady_clock;

// `head` collects the bytes received so far, and `started` is the accept time from which the
// per-connection limit runs.
struct Conn {
  Fd fd;
  std::string head;
  Clock::time_point started;
};

// Bare line feeds are accepted as well as CRLF for the blank line that ends a head.
bool head_complete(std::string_view head) {
  return head.find("\r\n\r\n") != std::string_view::npos || head.find("\n\n") != std::string_view::npos;
}

int millis_until(Clock::time_point t, Clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
  // Capped before the narrowing to int, which poll needs. A remainder under one millisecond
  // becomes 0.
  return ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1'000'000));
}

}  // namespace

// For "GET /callback?code=x HTTP/1.1" the words are "GET", the target and the version, and the
// second is returned. The result is a copy, because the words only point into `head`.
std::optional<std::string> request_target(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (!platform::is_valid_utf8(line)) return std::nullopt;
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() < 2) return std::string("/");
  return std::string(words[1]);
}

std::expected<CallbackListener, std::string> CallbackListener::bind_loopback() {
  // Close-on-exec keeps a started program, such as a browser opener, from inheriting the listening
  // socket.
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(fmt::format("Не удалось открыть локальный порт для входа: {}", platform::errno_text(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), 16) != 0)
    return std::unexpected(fmt::format("Не удалось открыть локальный порт для входа: {}", platform::errno_text(errno)));
  // Binding to port 0 let the system choose; getsockname reads the chosen port back into `addr`.
  socklen_t len = sizeof addr;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return std::unexpected(fmt::format("Не удалось получить локальный адрес: {}", platform::errno_text(errno)));
  return CallbackListener(std::move(fd), ntohs(addr.sin_port));
}

std::expected<void, std::string> CallbackListener::set_nonblocking() {
  // The present flags are read first so that setting O_NONBLOCK does not clear the others.
  int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    return std::unexpected(fmt::format("Failed to configure listener: {}", platform::errno_text(errno)));
  return {};
}

std::expected<CallbackRequest, std::string> CallbackListener::wait(
    const ListenerLimits& limits, const std::function<bool(std::string_view target)>& believed,
    std::string_view rejected_page) {
  const auto deadline = Clock::now() + limits.deadline;
  std::deque<Conn> conns;
  std::vector<pollfd> fds;
  char buf[4096];

  // Answers a complete request, or hands it over when it is the believed callback.
  auto finish = [&](Conn& c) -> std::optional<CallbackRequest> {
    auto target = request_target(c.head);
    if (!target) {
      c.fd = Fd();  // not text: closed without an answer
      return std::nullopt;
    }
    // Browsers also ask for things like "/favicon.ico"; such requests get a 404 and do not end the
    // wait.
    if (!target->starts_with("/callback")) {
      // respond_http holds up the whole loop while it writes, hence a short limit of two seconds
      // here.
      respond_http(c.fd.release(), "404 Not Found", "Not found", std::chrono::seconds(2));
      return std::nullopt;
    }
    if (believed(*target)) return CallbackRequest{std::move(c.fd), std::move(*target)};
    respond_http(c.fd.release(), "400 Bad Request", rejected_page, std::chrono::seconds(2));
    return std::nullopt;
  };

  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return std::unexpected("Время ожидания входа истекло");

    // A connection that has not sent its request in time is answered if its request line is there, else dropped.
    for (auto& c : conns) {
      if (c.fd && now - c.started >= limits.per_connection) {
        // A line feed means the request line is complete, and the target is all that finish needs.
        if (c.head.find('\n') != std::string::npos) {
          if (auto taken = finish(c)) return std::move(*taken);
        }
        c.fd = Fd();
      }
    }
    std::erase_if(conns, [](const Conn& c) { return !c.fd; });

    // Sleeps until the nearest limit. With an 80 ms interval and a connection accepted 4,970 ms
    // ago under a 5,000 ms limit, the timeout is 30 ms.
    int timeout = std::min(millis_until(deadline, now), static_cast<int>(limits.poll_interval.count()));
    for (const auto& c : conns) timeout = std::min(timeout, millis_until(c.started + limits.per_connection, now));
    fds.clear();
    // Slot 0 is the listener, so conns[i - 1] belongs to fds[i].
    fds.push_back({fd_.get(), POLLIN, 0});
    for (const auto& c : conns) fds.push_back({c.fd.get(), POLLIN, 0});
    // At least one millisecond, so a remainder rounded down to 0 does not make the loop spin.
    int ready = ::poll(fds.data(), fds.size(), std::max(timeout, 1));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("Ошибка ожидания ответа браузера: {}", platform::errno_text(errno)));
    }
    if (ready == 0) continue;

    // Reading first: the descriptors in `fds` follow `conns` until new connections are added below.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      // Hang-ups and errors go through recv too, which reports them as end of stream or as an
      // error code.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn& c = conns[i - 1];
      // With 8,000 bytes held and a bound of 8,192, at most 192 more are read, so `head` never
      // grows past max_head.
      std::size_t room = limits.max_head - std::min(limits.max_head, c.head.size());
      if (room == 0) {
        c.fd = Fd();  // a request head over the bound: dropped
        continue;
      }
      ssize_t n = ::recv(c.fd.get(), buf, std::min(room, sizeof buf), MSG_DONTWAIT);
      if (n < 0) {
        // The listed errors are temporary and keep the connection; others drop it.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.fd = Fd();
        continue;
      }
      if (n == 0) {
        // End of stream: what came is the request.
        if (c.head.empty()) {
          c.fd = Fd();
        } else if (auto taken = finish(c)) {
          return std::move(*taken);
        }
        continue;
      }
      c.head.append(buf, static_cast<std::size_t>(n));
      // Tested before the size, so a head that ends exactly at the bound is still served.
      if (head_complete(c.head)) {
        if (auto taken = finish(c)) return std::move(*taken);
      } else if (c.head.size() >= limits.max_head) {
        c.fd = Fd();
      }
    }
    // Erased only after the loop: removing an entry inside it would shift `conns` against `fds`.
    std::erase_if(conns, [](const Conn& c) { return !c.fd; });

    if (fds[0].revents & POLLIN) {
      // Bounded per pass, so a flood of connections cannot keep the loop from its deadline.
      for (std::size_t taken = 0; taken < limits.max_connections; ++taken) {
        int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
          // The backlog is empty.
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          // These concern a signal or one lost connection, not the listener, so accepting goes on.
          if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
          return std::unexpected(fmt::format("Ошибка ожидания ответа браузера: {}", platform::errno_text(errno)));
        }
        // Beyond the bound the oldest goes: a browser's real request is the newest one.
        if (conns.size() >= limits.max_connections) conns.pop_front();
        // The clock is read afresh because `now` dates from before the poll.
        conns.push_back(Conn{Fd(fd), {}, Clock::now()});
      }
    }
  }
}

}  // namespace auth
