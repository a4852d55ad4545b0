#include "net/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "net/url.hpp"
#include "platform/fs.hpp"

namespace net::detail {
extern const unsigned char k_tls_roots[];
extern const std::size_t k_tls_roots_size;
}  // namespace net::detail

namespace net {

namespace {

constexpr int k_max_redirects = 10;

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool has_line_break(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// What decides whether credentials may go along: scheme, host and port, compared as curl does.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view url) {
  auto parts = split_url(url);
  if (!parts) return std::nullopt;
  Origin o{lower_ascii(parts->scheme), lower_ascii(parts->host), parts->port};
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  if (o.port.empty()) o.port = o.scheme == "https" ? "443" : "80";
  return o;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

CURLcode global_init() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

// One exchange (no redirect followed): what the callbacks see.
struct Exchange {
  Response head;
  bool head_done = false;
  bool redirect = false;  // a redirect we will follow: its body is dropped and the check is not asked
  bool checked = false;
  bool check_refused = false;
  bool sink_refused = false;
  bool over_cap = false;
  bool lengths_differ = false;
  std::size_t max_body = kDefaultMaxBody;
  const BodySink* sink = nullptr;
  const HeadersCheck* check = nullptr;
};

void finish_head(Exchange& x) {
  x.head_done = true;
  auto encoding = x.head.header("content-encoding");
  bool identity = !encoding || encoding->empty() || iequals_ascii(*encoding, "identity");
  // A declared length counts only when the bytes we hand on are the bytes it counts.
  if (auto len = x.head.header("content-length"); len && identity) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(len->data(), len->data() + len->size(), v);
    if (ec == std::errc() && end == len->data() + len->size()) x.head.content_length = v;
  }
  x.redirect = is_redirect_status(x.head.status) && x.head.header("location").has_value();
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t len = size * count;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    x.head.headers.clear();
    x.head.content_length.reset();
    x.head_done = false;
    auto sp = line.find(' ');
    int status = 0;
    if (sp != line.npos) {
      auto code = line.substr(sp + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), status);
    }
    x.head.status = status;
    return len;
  }
  if (x.head_done) return len;  // trailers
  if (line.empty()) {
    if (x.head.status >= 100 && x.head.status < 200) return len;  // an interim answer; the real one follows
    finish_head(x);
    if (!x.redirect && x.check != nullptr && *x.check) {
      x.checked = true;
      if (!(*x.check)(x.head)) {
        x.check_refused = true;
        return 0;
      }
    }
    return len;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !x.head.headers.empty()) {
    x.head.headers.back().second += " " + std::string(trim(line));
    return len;
  }
  auto colon = line.find(':');
  if (colon == line.npos) return len;
  std::string name = lower_ascii(trim(line.substr(0, colon)));
  std::string value(trim(line.substr(colon + 1)));
  // libcurl ends the body at the last of two lengths, `content_length` says the first: a body cut short of the
  // larger one would pass as complete.
  if (name == "content-length") {
    if (auto earlier = x.head.header("content-length"); earlier && *earlier != value) {
      x.lengths_differ = true;
      return 0;
    }
  }
  x.head.headers.emplace_back(std::move(name), std::move(value));
  return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t len = size * count;
  if (x.redirect) return len;
  if (x.sink != nullptr) {
    if (!(*x.sink)(std::string_view(data, len))) {
      x.sink_refused = true;
      return 0;
    }
  } else {
    // Counted on decoded bytes, so a compressed bomb stops at the cap; the buffer never grows past it either.
    std::string& body = x.head.body;
    if (len > x.max_body - body.size()) {
      x.over_cap = true;
      return 0;
    }
    if (body.size() + len > body.capacity())
      body.reserve(std::min(x.max_body, std::max(body.size() + len, 2 * body.capacity())));
    body.append(data, len);
  }
  return len;
}

std::string size_text(std::size_t bytes) {
  if (bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  if (bytes % kKiB == 0) return fmt::format("{} KiB", bytes / kKiB);
  return fmt::format("{} bytes", bytes);
}

// Ends a transfer whose caller no longer wants it; libcurl asks at least once a second.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& cancelled = *static_cast<const std::function<bool()>*>(user);
  return cancelled() ? 1 : 0;
}

struct SList {
  curl_slist* list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

std::optional<std::string> Response::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (iequals_ascii(name, lower_name)) return value;
  return std::nullopt;
}

bool is_loopback_host(std::string_view host) {
  if (iequals_ascii(host, "localhost") || iequals_ascii(host, "localhost.")) return true;
  if (host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal parts.
  int parts = 0;
  std::string_view rest = host;
  while (true) {
    auto dot = rest.find('.');
    auto piece = rest.substr(0, dot);
    if (piece.empty() || piece.size() > 3) return false;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec != std::errc() || end != piece.data() + piece.size() || v > 255) return false;
    if (parts == 0 && v != 127) return false;
    ++parts;
    if (dot == rest.npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_http_or_https(std::string_view url) {
  auto parts = split_url(url);
  return parts && (iequals_ascii(parts->scheme, "http") || iequals_ascii(parts->scheme, "https"));
}

bool is_https_or_loopback(std::string_view url) {
  auto parts = split_url(url);
  if (!parts) return false;
  if (iequals_ascii(parts->scheme, "https")) return true;
  return iequals_ascii(parts->scheme, "http") && is_loopback_host(parts->host);
}

namespace {

// One libcurl handle and its error buffer; its connection cache lives as long as it does.
struct Handle {
  CURL* easy = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  Handle() : easy(curl_easy_init()) {}
  ~Handle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // One request to `url`, no redirect followed.
  // `body` is sent from where it lies: a large upload is never copied.
  std::expected<Exchange, std::string> exchange(const ClientOptions& options, const Request& req,
                                                const std::string& url, const std::string& method,
                                                std::optional<std::string_view> body, bool with_credentials,
                                                const BodySink* sink, const HeadersCheck* check);
};

}  // namespace

struct HttpClient::Impl {
  ClientOptions options;
  std::mutex mutex;
  std::condition_variable freed;
  std::vector<std::unique_ptr<Handle>> idle;  // the most recently used last, so its connections are warm
  std::size_t made = 0;

  // A handle for one transfer: an idle one, a new one while fewer than `parallel_transfers` exist, else the next
  // one given back.
  std::unique_ptr<Handle> acquire() {
    std::unique_lock lock(mutex);
    freed.wait(lock, [&] { return !idle.empty() || made < std::max<std::size_t>(1, options.parallel_transfers); });
    if (!idle.empty()) {
      auto h = std::move(idle.back());
      idle.pop_back();
      return h;
    }
    ++made;
    lock.unlock();
    auto h = std::make_unique<Handle>();
    if (h->easy == nullptr) {
      lock.lock();
      --made;
      freed.notify_one();
      return nullptr;
    }
    return h;
  }

  void release(std::unique_ptr<Handle> h) {
    {
      std::lock_guard lock(mutex);
      idle.push_back(std::move(h));
    }
    freed.notify_one();
  }
};

void prepare_transfers() { (void)global_init(); }

std::expected<HttpClient, std::string> HttpClient::create(ClientOptions options) {
  if (CURLcode init = global_init(); init != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(init)));
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // The first handle now, so a client that cannot work fails here rather than at its first request.
  auto first = impl->acquire();
  if (!first) return std::unexpected(std::string("curl_easy_init failed"));
  impl->release(std::move(first));
  return HttpClient(std::move(impl));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<Exchange, std::string> Handle::exchange(const ClientOptions& options, const Request& req,
                                                     const std::string& url, const std::string& method,
                                                     std::optional<std::string_view> body, bool with_credentials,
                                                     const BodySink* sink, const HeadersCheck* check) {
  CURL* h = easy;
  curl_easy_reset(h);  // keeps the connection cache
  error[0] = '\0';
  Exchange x;
  x.sink = sink;
  x.check = check;
  x.max_body = req.max_body;

  auto parts = split_url(url);
  const bool loopback = parts && is_loopback_host(parts->host);

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, so credentials can be judged per hop
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  auto timeout = req.timeout ? req.timeout : options.timeout;
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout ? static_cast<long>(timeout->count()) : 0L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 20L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // Pieces of 64 KiB (libcurl's own are 16): a big file costs fewer calls, and the buffer stays in cache (with
  // 256 KiB a first installation took 3 % longer, measured round by round).
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 64L * 1024L);
  if (req.cancelled) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &req.cancelled);
  }

  // Only the compiled-in roots: no file, no folder (Debian's libcurl has both built in as defaults). Given to
  // TLS transfers only: libcurl copies and compares the roots on every transfer that carries them.
  const bool tls = !parts || !iequals_ascii(parts->scheme, "http");
  curl_blob roots{const_cast<unsigned char*>(options.roots_pem ? reinterpret_cast<const unsigned char*>(
                                                                     options.roots_pem->data())
                                                               : detail::k_tls_roots),
                  options.roots_pem ? options.roots_pem->size() : detail::k_tls_roots_size,
                  CURL_BLOB_NOCOPY};  // outlives the handle: static, or owned by `options`
  if (tls) curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

  // Proxies: libcurl's usual variables (http_proxy, https_proxy/HTTPS_PROXY, all_proxy/ALL_PROXY, no_proxy/NO_PROXY)
  // are honoured; a loopback host never goes through one.
  if (loopback) curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (req.decode_content) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // gzip and deflate (and br)
  if (!options.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());

  SList headers;
  for (const auto& [name, value] : req.headers) {
    if (!with_credentials && (iequals_ascii(name, "authorization") || iequals_ascii(name, "cookie"))) continue;
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  if (with_credentials && req.bearer_token) headers.add("Authorization: Bearer " + *req.bearer_token);
  headers.add("Expect:");  // no 100-continue pause before a body

  std::string range;
  if (req.range_from) {
    range = fmt::format("{}-", *req.range_from);
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  }

  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    if (method == "POST") curl_easy_setopt(h, CURLOPT_POST, 1L);
    else curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body || method == "POST") {
      std::string_view b = body ? *body : std::string_view("");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
      // Not copied: the bytes outlive the transfer. A null pointer would mean "read the body from a callback".
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, b.empty() ? "" : b.data());
      // A bodiless POST would otherwise get libcurl's form content type.
      headers.add(body ? "Content-Type: " + req.content_type : std::string("Content-Type:"));
    }
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);

  CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    if (rc == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string("Transfer cancelled"));
    if (x.check_refused) return std::unexpected(fmt::format("Answer refused after its headers (HTTP {})", x.head.status));
    if (x.sink_refused) return std::unexpected(std::string("Body refused by the receiver"));
    if (x.over_cap) return std::unexpected(fmt::format("the answer is larger than {}", size_text(x.max_body)));
    if (x.lengths_differ) return std::unexpected(std::string("the answer declares two different lengths"));
    return std::unexpected(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc)));
  }
  if (!x.head_done) finish_head(x);
  // Headers that never ended with a blank line (a bare HTTP/0.9-style answer): the check still gets its say.
  if (!x.redirect && !x.checked && check != nullptr && *check && !(*check)(x.head)) {
    return std::unexpected(fmt::format("Answer refused after its headers (HTTP {})", x.head.status));
  }
  x.head.effective_url = url;
  return x;
}

std::expected<Response, std::string> HttpClient::send(const Request& request) {
  return send_to(request, BodySink{}, HeadersCheck{});
}

std::expected<Response, std::string> HttpClient::send_to(const Request& request, const BodySink& sink,
                                                         const HeadersCheck& check) {
  // libcurl takes the address as a C string: cut at a NUL, it would fetch another one.
  if (platform::has_nul(request.url)) return std::unexpected(std::string("the request's address holds a NUL character"));
  auto first = origin_of(request.url);
  if (!first) return std::unexpected(fmt::format("Unsupported address (only http and https are fetched): {}", request.url));
  for (const auto& [name, value] : request.headers)
    if (has_line_break(name) || has_line_break(value) || name.find(':') != name.npos)
      return std::unexpected(std::string("Invalid request header"));
  if (request.bearer_token) {
    if (has_line_break(*request.bearer_token)) return std::unexpected(std::string("Invalid bearer token"));
    if (first->scheme != "https" && !is_loopback_host(first->host))
      return std::unexpected(fmt::format("Refusing to send a token over plain http to {}", first->host));
  }
  if (has_line_break(request.method) || request.method.empty())
    return std::unexpected(std::string("Invalid request method"));

  auto handle = impl_->acquire();
  if (!handle) return std::unexpected(std::string("curl_easy_init failed"));
  struct GiveBack {
    Impl& impl;
    std::unique_ptr<Handle>& h;
    ~GiveBack() { impl.release(std::move(h)); }
  } give_back{*impl_, handle};
  std::string url = request.url;
  std::string method = request.method;
  std::optional<std::string_view> body = request.body_view;
  if (!body && request.body) body = *request.body;
  const BodySink* sink_ptr = sink ? &sink : nullptr;
  for (int hop = 0;; ++hop) {
    auto here = origin_of(url);
    if (!here) return std::unexpected(fmt::format("Redirect refused (only http and https are followed): {}", url));
    const bool with_credentials = *here == *first;
    if (request.cancelled && request.cancelled()) return std::unexpected(std::string("Transfer cancelled"));
    auto x = handle->exchange(impl_->options, request, url, method, body, with_credentials, sink_ptr, &check);
    if (!x) return std::unexpected(x.error());
    if (!x->redirect) return std::move(x->head);
    if (hop == k_max_redirects) return std::unexpected(fmt::format("Too many redirects ({})", k_max_redirects));
    char* next = nullptr;
    if (curl_easy_getinfo(handle->easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
      // A Location libcurl cannot resolve, or a scheme it will not follow.
      return std::unexpected(fmt::format("Redirect refused (only http and https are followed): {}",
                                         x->head.header("location").value_or("")));
    }
    url = next;
    const int status = x->head.status;
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      body.reset();
    }
    // A request body may carry a secret (a refresh token, an authorization code): it never follows a 307/308
    // to another origin.
    if (body && origin_of(url) != first) {
      return std::unexpected(fmt::format("Redirect refused (a request body is not sent to another host): {}", url));
    }
  }
}

}  // namespace net
