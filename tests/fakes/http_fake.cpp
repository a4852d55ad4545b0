/*
 * Runs a loopback web server whose answers, faults and request log a test controls. A request
 * reaches Impl::handle, which logs it, looks up a route, runs that handler and passes the
 * FakeReply to Impl::write, where the requested faults become actual behaviour on the wire. The
 * free functions build replies and handlers and need no server; ranged_reply is the one that reads
 * the request's Range. One mutex in Impl guards the routes and the log, and handlers run outside
 * it. Start-up order matters: options and routes are set first, then the port is bound, then the
 * listening thread starts.
 */
#include "fakes/http_fake.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// window_bits also picks the container: 15 gives a zlib stream, and adding 16 gives a gzip one.
// Throws if zlib fails, so a caller gets a complete stream or none.
std::string compress(std::string_view body, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst-case size for this stream's settings, so the single deflate call
  // below can finish without a loop. It has to come after deflateInit2, which sets those settings.
  std::string out(deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// "bytes=A-" or "bytes=A-B": the first and (inclusive) last byte asked; nothing for anything else.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> parse_range(std::string_view v) {
  // The prefix is matched exactly as written, lower case and without spaces. A refused value is no
  // error: ranged_reply then answers as if there were no Range.
  if (!v.starts_with("bytes=")) return std::nullopt;
  v.remove_prefix(6);
  auto dash = v.find('-');
  // A dash at position 0 is the suffix form ("bytes=-500") and a comma means several ranges;
  // neither is supported.
  if (dash == v.npos || dash == 0 || v.find(',') != v.npos) return std::nullopt;
  std::uint64_t a = 0;
  auto first = v.substr(0, dash);
  // The parse must stop exactly at the end of the text, so "12x" is refused and not read as 12.
  if (std::from_chars(first.data(), first.data() + first.size(), a).ptr != first.data() + first.size())
    return std::nullopt;
  auto second = v.substr(dash + 1);
  // "bytes=1000-" gives {1000, nothing}; the caller fills in the end from the size of the body.
  if (second.empty()) return std::make_pair(a, std::optional<std::uint64_t>{});
  std::uint64_t b = 0;
  if (std::from_chars(second.data(), second.data() + second.size(), b).ptr != second.data() + second.size() || b < a)
    return std::nullopt;
  return std::make_pair(a, std::optional<std::uint64_t>{b});
}

// Copies just the faults that write() carries out while sending. ignore_range and
// content_range_shift shape the answer itself and are handled in ranged_reply.
void apply_faults(FakeReply& r, const ServeFaults& f) {
  r.drop_after = f.drop_after;
  r.chunk_delay = f.chunk_delay;
  r.no_length = f.no_length;
}

}  // namespace

// The comparison is exact, so the name must be given in lower case, as handle() stores it. When a
// header is repeated, the first value is returned.
std::optional<std::string> FakeRequest::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers)
    if (name == lower_name) return value;
  return std::nullopt;
}

FakeReply status_reply(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/plain";
  return r;
}

FakeReply json_reply(std::string json, int status) {
  FakeReply r;
  r.status = status;
  r.body = std::move(json);
  r.content_type = "application/json";
  return r;
}

FakeReply redirect_reply(std::string location, int status) {
  FakeReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

FakeReply gzip_reply(std::string_view body, std::string content_type) {
  FakeReply r;
  r.body = compress(body, 15 + 16);
  r.content_type = std::move(content_type);
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

FakeReply deflate_reply(std::string_view body, std::string content_type) {
  FakeReply r;
  r.body = compress(body, 15);
  r.content_type = std::move(content_type);
  r.headers.emplace_back("Content-Encoding", "deflate");
  return r;
}

// Results are cached by decoded size for the life of the process. The lock is held while
// compressing, so simultaneous callers wait for one result and do not each build their own.
FakeReply gzip_bomb(std::uint64_t decoded_size, std::string content_type) {
  static std::mutex made_mutex;
  static std::map<std::uint64_t, std::shared_ptr<const std::string>> made;
  std::shared_ptr<const std::string> bytes;
  {
    std::lock_guard lock(made_mutex);
    // A new size starts as a null slot. If compression throws, the slot stays null and the next
    // call tries again.
    auto& slot = made[decoded_size];
    if (!slot) {
      // Compressed piece by piece: the decoded bytes are never held whole.
      z_stream z{};
      if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
      const std::string piece(1 << 20, ' ');
      std::string out;
      std::string buffer(1 << 16, '\0');
      std::uint64_t left = decoded_size;
      int rc = Z_OK;
      // One round per piece of up to 1 MiB. For 64 << 20 there are 64 rounds, and the last leaves
      // `left` at 0 and so passes Z_FINISH. A size of 0 still runs once, which gives a valid gzip
      // stream of nothing.
      do {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer may mean zlib has more output waiting, so deflate is called
        // again until it leaves room. Only then is the piece used up and next_in free to be reset.
        do {
          z.next_out = reinterpret_cast<Bytef*>(buffer.data());
          z.avail_out = static_cast<uInt>(buffer.size());
          rc = deflate(&z, flush);
          out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
      } while (left > 0);
      deflateEnd(&z);
      if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
      slot = std::make_shared<const std::string>(std::move(out));
    }
    bytes = slot;
  }
  FakeReply r;
  r.shared = bytes;
  r.shared_length = bytes->size();
  r.content_type = std::move(content_type);
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

FakeReply endless_reply(std::string content_type) {
  FakeReply r;
  r.body = std::string(64 * 1024, ' ');
  r.content_type = std::move(content_type);
  r.endless = true;
  return r;
}

// Serves the bytes through `shared`, so however large the resource is, an answer only points into
// it.
FakeReply ranged_reply(const FakeRequest& request, std::shared_ptr<const std::string> bytes,
                       const ServeFaults& faults) {
  FakeReply r;
  const std::uint64_t size = bytes->size();
  r.shared = bytes;
  r.shared_length = bytes->size();
  apply_faults(r, faults);
  auto range_header = request.header("range");
  auto range = range_header ? parse_range(*range_header) : std::nullopt;
  if (!range || faults.ignore_range) return r;
  // Also catches every range on an empty resource, so `size - 1` below cannot wrap. The refusal is
  // a fresh reply and carries none of the faults.
  if (range->first >= size) {
    FakeReply refused = status_reply(416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  // An end beyond the resource is clamped. With 3000 bytes, both "bytes=1000-" and
  // "bytes=1000-9999" give last = 2999, offset 1000, length 2000 and "bytes 1000-2999/3000".
  const std::uint64_t last = std::min<std::uint64_t>(range->second.value_or(size - 1), size - 1);
  r.status = 206;
  r.shared_offset = range->first;
  r.shared_length = last - range->first + 1;
  // Signed arithmetic, since the shift may be negative. Only the header moves: with a shift of 5
  // the example claims 1005-3004 while the body still starts at byte 1000.
  const auto claimed = static_cast<std::int64_t>(range->first) + faults.content_range_shift;
  const auto claimed_last = static_cast<std::int64_t>(last) + faults.content_range_shift;
  r.headers.emplace_back("Content-Range", "bytes " + std::to_string(claimed) + "-" + std::to_string(claimed_last) +
                                              "/" + std::to_string(size));
  return r;
}

FakeHandler serve(std::string bytes, ServeFaults faults) {
  // Held by shared pointer because find() copies the handler for each request; the copies then
  // share one buffer.
  auto data = std::make_shared<const std::string>(std::move(bytes));
  return [data, faults](const FakeRequest& req) { return ranged_reply(req, data, faults); };
}

FakeHandler replies(std::vector<FakeReply> sequence) {
  // An empty sequence would make `size() - 1` below wrap around and index out of bounds.
  if (sequence.empty()) throw std::invalid_argument("replies: empty sequence");
  // The mutex cannot be copied but a std::function must be, so the state sits behind a shared
  // pointer. Copies of the handler therefore advance the same counter.
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  auto seq = std::make_shared<const std::vector<FakeReply>>(std::move(sequence));
  return [state, seq](const FakeRequest&) {
    std::lock_guard lock(state->first);
    // With three replies the indices run 0, 1, 2, 2, 2 and so on.
    std::size_t i = std::min(state->second++, seq->size() - 1);
    return (*seq)[i];
  };
}

FakeTls make_fake_tls(const std::filesystem::path& dir, std::string_view common_name) {
  std::filesystem::create_directories(dir);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("make_fake_tls: OpenSSL");
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  const std::string cn(common_name);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed. The name is copied here, so the CN
  // must already be in it.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients that check the host match it against the alternative names, so the address and
  // localhost are both listed. CA:TRUE lets a client load the certificate as its own trust root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1, DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical, CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) throw std::runtime_error("make_fake_tls: extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("make_fake_tls: sign");

  auto pem = [](auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    // `data` points into the BIO's own memory, so it must be copied before BIO_free.
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
  };
  FakeTls tls;
  tls.cert_pem = pem([&](BIO* b) { PEM_write_bio_X509(b, cert); });
  const std::string key_pem = pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
  X509_free(cert);
  EVP_PKEY_free(key);
  tls.cert_file = dir / "cert.pem";
  tls.key_file = dir / "key.pem";
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // on return. The key text goes only to disk; FakeTls carries its path.
  std::ofstream(tls.cert_file, std::ios::binary) << tls.cert_pem;
  std::ofstream(tls.key_file, std::ios::binary) << key_pem;
  return tls;
}

// State shared between the test's thread and the server's threads. `mutex` guards `exact`,
// `prefixes` and `log`; the other members are set up by the constructors and start().
struct HttpFake::Impl {
  std::unique_ptr<httplib::Server> owned;
  httplib::Server& server;
  std::thread thread;
  int port = 0;
  // The listening socket's descriptor, recorded by the socket options callback in start(); -1
  // until then.
  int listening = -1;
  bool tls = false;

  // `owned` must stay declared before `server`: members are initialised in declaration order, and
  // the reference is bound to what `owned` holds.
  explicit Impl(std::unique_ptr<httplib::Server> s, bool tls) : owned(std::move(s)), server(*owned), tls(tls) {}

  mutable std::mutex mutex;
  std::map<std::string, FakeHandler, std::less<>> exact;
  std::map<std::string, FakeHandler, std::less<>> prefixes;
  // A deque: a growing log never copies what it holds while the server's threads wait on the mutex (a
  // benchmark's log reaches tens of thousands of requests).
  std::deque<FakeRequest> log;

  // Returns a copy, so the handler runs without the mutex. It may then register routes or read the
  // log itself, and replacing a route does not disturb a request already being answered.
  FakeHandler find(const std::string& path) {
    std::lock_guard lock(mutex);
    if (auto it = exact.find(path); it != exact.end()) return it->second;
    const FakeHandler* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& [prefix, handler] : prefixes) {
      // `>=` lets an empty prefix match, since best_len starts at 0. Two different matching
      // prefixes cannot have the same length, so there are no ties.
      if (path.starts_with(prefix) && prefix.size() >= best_len) {
        best = &handler;
        best_len = prefix.size();
      }
    }
    return best != nullptr ? *best : FakeHandler{};
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    FakeRequest fr;
    fr.method = req.method;
    fr.path = req.path;
    fr.target = req.target;
    fr.body = req.body;
    fr.remote_port = req.remote_port;
    for (const auto& [name, value] : req.headers) {
      // httplib adds these itself; they were not on the wire.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      fr.headers.emplace_back(lower(name), value);
    }
    {
      // Logged before the handler runs, so a request shows in the log even while its answer is
      // still pending.
      std::lock_guard lock(mutex);
      log.push_back(fr);
    }
    FakeReply reply;
    if (auto handler = find(fr.path)) {
      try {
        reply = handler(fr);
      } catch (const std::exception& e) {
        reply = status_reply(500, e.what());
      }
    } else {
      reply = status_reply(404, "no route for " + fr.path);
    }
    write(reply, res);
  }

  static void write(const FakeReply& r, httplib::Response& res) {
    res.status = r.status;
    for (const auto& [name, value] : r.headers) res.set_header(name, value);
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    std::size_t size = 0;
    if (r.shared) {
      data = r.shared;
      offset = r.shared_offset;
      size = r.shared_length;
    } else {
      // httplib calls the content providers after this function has returned, when `r` is gone, so
      // they need bytes they own.
      data = std::make_shared<const std::string>(r.body);
      size = data->size();
    }
    // With 3000 bytes and drop_after = 1000, `sent` is 1000 while the declared length below stays
    // 3000, so the client sees a body cut short.
    const std::size_t sent = r.drop_after ? std::min(size, *r.drop_after) : size;
    const auto delay = r.chunk_delay;
    if (r.endless) {
      if (size == 0) throw std::invalid_argument("HttpFake: an endless body needs bytes to repeat");
      res.set_header("Connection", "close");
      res.set_content_provider(r.content_type, [data, offset, size, delay](std::size_t, httplib::DataSink& sink) {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        return sink.write(data->data() + offset, size);  // false once the client has gone
      });
      return;
    }
    const std::size_t chunk = r.chunk_size > 0 ? r.chunk_size : delay.count() > 0 ? 64 * 1024 : 4 << 20;
    if (!r.no_length) {
      const std::uint64_t declared = r.declared_length.value_or(size);
      if (declared == 0) {
        res.set_content("", r.content_type);
        return;
      }
      res.set_content_provider(
          static_cast<std::size_t>(declared), r.content_type,
          [data, offset, sent, chunk, delay](std::size_t at, std::size_t length, httplib::DataSink& sink) {
            if (at >= sent) return false;  // cut short: the peer sees fewer bytes than declared
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            // `at` counts from the start of this body, not of `data`, hence the added `offset`.
            // `length` is what remains of the declared size and keeps a write within it when that
            // is smaller than the body.
            std::size_t n = std::min({chunk, sent - at, length});
            return sink.write(data->data() + offset + at, n);
          });
    } else {
      res.set_header("Connection", "close");  // the end of the connection is the end of the body
      res.set_content_provider(
          r.content_type, [data, offset, sent, chunk, delay](std::size_t at, httplib::DataSink& sink) {
            // Ending the provider closes the connection, which is how this body ends (cut or not).
            if (at >= sent) return false;
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            std::size_t n = std::min(chunk, sent - at);
            return sink.write(data->data() + offset + at, n);
          });
    }
  }
};

HttpFake::HttpFake() : HttpFake(std::unique_ptr<Impl>()) {}

// httplib reports an unusable certificate or key through is_valid(), not by throwing, so it is
// checked before start() creates the thread.
HttpFake::HttpFake(const FakeTls& tls)
    : impl_(std::make_unique<Impl>(
          std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str()), true)) {
  if (!impl_->server.is_valid()) throw std::runtime_error("HttpFake: bad certificate or key");
  start();
}

// Both public constructors need an Impl before start(); a null one stands for plain HTTP.
HttpFake::HttpFake(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  if (!impl_) impl_ = std::make_unique<Impl>(std::make_unique<httplib::Server>(), false);
  start();
}

void HttpFake::start() {
  auto& s = impl_->server;
  // Without it every small answer waits for the peer's delayed ACK (about 40 ms a request).
  s.set_tcp_nodelay(true);
  // A kept-alive connection holds a thread: enough for a launch's parallel downloads, another client beside them
  // and a benchmark's curl, whatever the machine's core count.
  s.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Ranges are the handlers' business: keep httplib from slicing bodies on its own.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // Only httplib's parsed ranges are cleared. The Range header itself stays among the headers,
    // where ranged_reply reads it.
    const_cast<httplib::Request&>(req).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The raw pointer stays valid because the destructor stops the server and joins its thread
  // before impl_ is released.
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Patch(".*", handler);
  s.Delete(".*", handler);
  s.Options(".*", handler);
  s.set_keep_alive_max_count(1000);
  s.set_payload_max_length(64 * 1024 * 1024);
  // This callback replaces httplib's default, so it has to apply the default options itself. It
  // runs while the socket is being made, inside bind_to_any_port.
  s.set_socket_options([impl = impl_.get()](socket_t sock) {
    httplib::default_socket_options(sock);
    impl->listening = sock;
  });
  impl_->port = s.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("HttpFake: cannot bind 127.0.0.1");
  // httplib listens with a backlog of 5: a client opening 8 connections at once could lose a SYN and wait a
  // second for its retry. Listening again only lengthens the queue.
  if (impl_->listening >= 0) ::listen(impl_->listening, 128);
  // listen_after_bind blocks until stop(), so it needs its own thread. The wait that follows makes
  // the server ready when the constructor returns, and keeps the destructor's stop() from coming
  // before the loop has begun.
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpFake::~HttpFake() {
  // Stop first, as the join would otherwise never return. impl_, which the handlers use, is
  // destroyed only after that.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int HttpFake::port() const { return impl_->port; }
std::string HttpFake::base_url() const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}
std::string HttpFake::url(std::string_view path) const { return base_url() + std::string(path); }

// Registering a path again replaces its handler, and this may be done while the server is running.
void HttpFake::on(std::string path, FakeHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->exact[std::move(path)] = std::move(handler);
}

void HttpFake::on_prefix(std::string prefix, FakeHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->prefixes[std::move(prefix)] = std::move(handler);
}

// The position belongs to this registration, so scripting the same path again starts from the
// first step.
void HttpFake::script(std::string path, std::vector<FakeHandler> steps) {
  if (steps.empty()) throw std::invalid_argument("HttpFake::script: no steps");
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  auto shared_steps = std::make_shared<const std::vector<FakeHandler>>(std::move(steps));
  on(std::move(path), [state, shared_steps](const FakeRequest& req) {
    FakeHandler step;
    {
      // The lock covers only choosing the step. The step runs outside it, so a slow one does not
      // hold up other requests to the path.
      std::lock_guard lock(state->first);
      step = (*shared_steps)[std::min(state->second++, shared_steps->size() - 1)];
    }
    return step(req);
  });
}

void HttpFake::serve_bytes(std::string path, std::string bytes, ServeFaults faults) {
  on(std::move(path), serve(std::move(bytes), faults));
}

void HttpFake::serve_file(std::string path, const std::filesystem::path& file, ServeFaults faults) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("HttpFake::serve_file: cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  serve_bytes(std::move(path), std::move(buffer).str(), faults);
}

// Returns a copy made under the lock, so the result does not change as further requests arrive.
std::vector<FakeRequest> HttpFake::requests() const {
  std::lock_guard lock(impl_->mutex);
  return {impl_->log.begin(), impl_->log.end()};
}

// Compares the decoded path without its query, so requests that differ only in the query are
// returned together.
std::vector<FakeRequest> HttpFake::requests_to(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<FakeRequest> out;
  for (const auto& r : impl_->log)
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t HttpFake::count(std::string_view path) const { return requests_to(path).size(); }

// Empties only the log; routes and the positions of scripts stay as they are.
void HttpFake::clear_log() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

}  // namespace testing_support
