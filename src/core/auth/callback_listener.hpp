// The one-shot loopback listener that receives the browser's return from the sign-in page.
//
// It serves many connections at once without blocking on any of them: a request head is bounded in size, each
// connection in time, and the sign-in's deadline holds whatever a client sends, or fails to send.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace auth {

struct ListenerLimits {
  std::chrono::milliseconds deadline{300'000};      // the whole wait for the browser
  std::chrono::milliseconds per_connection{5'000};  // from accept to a complete request head
  std::chrono::milliseconds poll_interval{80};
  std::size_t max_head = 8192;        // request line and headers
  std::size_t max_connections = 16;   // the oldest is dropped beyond this
};

using platform::Fd;

struct CallbackRequest {
  Fd connection;       // still open: the caller answers on it
  std::string target;  // the request target, beginning with "/callback"
};

class CallbackListener {
 public:
  // Binds 127.0.0.1 on a port the system picks and starts listening, so a fast browser waits in the backlog.
  // Errors: "Не удалось открыть локальный порт для входа: {}", "Не удалось получить локальный адрес: {}".
  static std::expected<CallbackListener, std::string> bind_loopback();

  std::uint16_t port() const { return port_; }
  // "Failed to configure listener: {}" on failure.
  std::expected<void, std::string> set_nonblocking();

  // Serves requests until one for "/callback…" is `believed`, and hands that one over.
  // Any other path is answered "404 Not Found"; a callback that is not believed is answered with
  // `rejected_page` ("400 Bad Request") and the wait goes on. Errors: "Время ожидания входа истекло",
  // "Ошибка ожидания ответа браузера: {}".
  std::expected<CallbackRequest, std::string> wait(const ListenerLimits& limits,
                                                   const std::function<bool(std::string_view target)>& believed,
                                                   std::string_view rejected_page);

 private:
  explicit CallbackListener(Fd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  Fd fd_;
  std::uint16_t port_ = 0;
};

// The target of a request head's first line: the second word, "/" when there is none.
// Nothing when the line is not valid UTF-8.
std::optional<std::string> request_target(std::string_view head);

}  // namespace auth
