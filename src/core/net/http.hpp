// The one HTTP client of the core (libcurl). Interface fixed here; implemented in http.cpp.
//
// - Certificates are checked against the compiled-in root set only.
// - Redirects are followed, but only to http and https; a bearer token never follows a redirect to another host.
// - A bearer token is sent only over https or to a loopback host; otherwise the request is refused unsent.
// - gzip, deflate and br answers are decoded (every encoding the libcurl build has).
// - Connections are kept alive and reused between requests of one client.
// - A body kept in memory has a cap on its decoded size; past it the transfer stops with an error.
// - An answer that declares two different lengths is refused: its end cannot be told.
// - HTTP/2 is used where a server offers it over TLS; plain http stays HTTP/1.1.
// - Only http and https addresses are fetched.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;
inline constexpr std::size_t kDefaultMaxBody = 1 * kMiB;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> bearer_token;  // sent as "Authorization: Bearer {}"
  std::optional<std::string> body;          // sent as is, with `content_type`, never copied
  // Sent in place of `body`: bytes the caller keeps alive through the send (an upload sent again after a
  // refresh is encoded once).
  std::optional<std::string_view> body_view;
  std::string content_type = "application/json";
  std::optional<std::chrono::milliseconds> timeout;  // whole request; the client's default when unset
  std::optional<std::uint64_t> range_from;          // "Range: bytes={}-"
  bool decode_content = true;  // ask for gzip/deflate/br and decode; off for ranged file downloads (identity bytes)
  // The most bytes `send` keeps of the body, counted as decoded: past it the transfer stops with "the answer is
  // larger than ...". Each caller sets what its answer can hold; `send_to` leaves the limits to its sink.
  std::size_t max_body = kDefaultMaxBody;
  // Asked while the transfer runs (at least once a second, also while no byte arrives); true ends it at once
  // with an error.
  std::function<bool()> cancelled;
};

struct Response {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;                                            // empty when streamed to a sink
  std::string effective_url;
  std::optional<std::uint64_t> content_length;  // as declared by the server, for a streamed body

  std::optional<std::string> header(std::string_view lower_name) const;
};

// Receives the body piece by piece; answering false aborts the transfer with an error.
// Redirects are followed inside send/send_to: the sink and the check only see the final answer.
using BodySink = std::function<bool(std::string_view chunk)>;
// Called once the status and headers are known, before the first body piece; answering false aborts.
using HeadersCheck = std::function<bool(const Response& head)>;

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{10000};
  std::optional<std::chrono::milliseconds> timeout;  // default whole-request timeout
  std::string user_agent = "VarnholtLauncher";
  // Replaces the compiled-in root set (PEM); only tests that run their own certificate authority set it.
  std::optional<std::string> roots_pem;
  // Transfers that may run at once, from as many threads; each has a libcurl handle of its own, with its own
  // kept-alive connections, so this also bounds the connections to any one host.
  std::size_t parallel_transfers = 1;
};

// libcurl's one-time set-up (OpenSSL's configuration among it, half a millisecond or more), done now rather than
// by the first client. Safe from any thread; a client made meanwhile waits for the same one.
void prepare_transfers();

// A few libcurl handles (one per transfer running at once, made as needed), so connections are kept alive and
// reused. Safe to share between threads: a transfer beyond `parallel_transfers` waits for one to end. Proxies: the usual variables libcurl reads (http_proxy, https_proxy or
// HTTPS_PROXY, all_proxy or ALL_PROXY, no_proxy or NO_PROXY) are honoured, except that a loopback host never goes
// through a proxy.
class HttpClient {
 public:
  // Fails with the library's text when the client cannot be built ("HTTP client error: {}" for callers).
  static std::expected<HttpClient, std::string> create(ClientOptions options = {});
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // The whole body in memory. The error is the transport's text (connection, TLS, timeout, refused redirect).
  std::expected<Response, std::string> send(const Request& request);
  // The body streamed into `sink`.
  std::expected<Response, std::string> send_to(const Request& request, const BodySink& sink,
                                               const HeadersCheck& check = {});

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

bool is_loopback_host(std::string_view host);

// Whether the address is http or https.
bool is_http_or_https(std::string_view url);
// Whether the address is https, or plain http to a loopback host.
bool is_https_or_loopback(std::string_view url);

}  // namespace net
