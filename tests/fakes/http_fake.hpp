// An in-process HTTP server on 127.0.0.1 (ephemeral port) that stands in for every remote service in tests:
// routes with handler functions or fixed bytes, faults on demand, and a log of what arrived.
//
//   testing_support::HttpFake fake;                       // listening when the constructor returns
//   fake.serve_bytes("/files/a.jar", bytes);              // 200, or 206/416 for "Range: bytes=N-" / "bytes=A-B"
//   fake.script("/files/b.jar", {testing_support::serve(bytes, {.drop_after = 1000}),   // 1st request: cut
//                                testing_support::serve(bytes)});                       // 2nd and later
//   fake.on("/api/x", [](const FakeRequest& r) { return testing_support::json_reply(R"({"ok":true})"); });
//   fake.on_prefix("/assets/", handler);                  // longest prefix wins; an exact route beats a prefix
//   ... client.send({.url = fake.url("/api/x")}) ...
//   EXPECT_EQ(fake.requests_to("/files/b.jar")[1].header("range"), "bytes=1000-");
//
// Unrouted paths answer 404; a handler that throws answers 500. Handlers run on the server's threads: guard what
// they share with the test. The server stops in the destructor. Nothing here talks to any other address.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct FakeRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string target;  // as sent on the request line
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in arrival order
  std::string body;
  int remote_port = 0;  // the client's port: equal on two requests means the connection was reused

  std::optional<std::string> header(std::string_view lower_name) const;
};

struct FakeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // added as given ("Location", "Content-Range", ...)
  std::string body;
  std::string content_type = "application/octet-stream";
  // Large bodies without copies: when set, the bytes [offset, offset + length) of `shared` are the body.
  std::shared_ptr<const std::string> shared;
  std::size_t shared_offset = 0;
  std::size_t shared_length = 0;

  // Faults.
  std::optional<std::size_t> drop_after;         // send this many body bytes, then cut the connection
  std::optional<std::uint64_t> declared_length;  // Content-Length to declare instead of the real size
  bool no_length = false;  // no Content-Length: the connection closes after the body (drop_after then just ends it)
  bool endless = false;    // the body sent again and again without a Content-Length, until the client goes away
  // Bytes per write: 0 is 64 KiB pieces for a slow body (chunk_delay set), else 4 MiB, so a benchmark's server
  // spends little on system calls.
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_delay{0};      // pause before each chunk: a slow body
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

// How a served resource answers ranged requests, and what goes wrong.
struct ServeFaults {
  bool ignore_range = false;             // 200 with everything, whatever Range asked
  std::int64_t content_range_shift = 0;  // a 206 whose Content-Range claims a start this far off (bytes as asked)
  std::optional<std::size_t> drop_after;  // as in FakeReply, counted in this answer's body
  std::chrono::milliseconds chunk_delay{0};
  bool no_length = false;
};

FakeReply status_reply(int status, std::string body = {});
FakeReply json_reply(std::string json, int status = 200);  // content type application/json
FakeReply redirect_reply(std::string location, int status = 302);
// The body compressed, with "Content-Encoding: gzip" or "deflate" (zlib stream).
FakeReply gzip_reply(std::string_view body, std::string content_type = "application/octet-stream");
FakeReply deflate_reply(std::string_view body, std::string content_type = "application/octet-stream");
// A gzip answer that decodes to `decoded_size` spaces, from about a thousandth of that on the wire. Made once per
// size and shared, so a handler may answer it often.
FakeReply gzip_bomb(std::uint64_t decoded_size = 64 << 20, std::string content_type = "application/json");
// Spaces without end (no Content-Length), as fast as the client takes them.
FakeReply endless_reply(std::string content_type = "application/json");
// `bytes` as an answer to `request`: 200 for no (or an unreadable) Range, 206 with Content-Range for one
// "bytes=A-" or "bytes=A-B", 416 with "Content-Range: bytes */SIZE" when A is past the end.
FakeReply ranged_reply(const FakeRequest& request, std::shared_ptr<const std::string> bytes,
                       const ServeFaults& faults = {});
FakeHandler serve(std::string bytes, ServeFaults faults = {});
// Answers each reply in turn; the last one repeats.
FakeHandler replies(std::vector<FakeReply> sequence);

// A fresh self-signed certificate (and its key) for 127.0.0.1 and localhost, written into `dir` as cert.pem and
// key.pem. Made at test time, so no key lives in the repository.
struct FakeTls {
  std::string cert_pem;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
FakeTls make_fake_tls(const std::filesystem::path& dir, std::string_view common_name = "127.0.0.1");

class HttpFake {
 public:
  HttpFake();
  explicit HttpFake(const FakeTls& tls);  // https; base_url() starts with "https://"
  ~HttpFake();
  HttpFake(const HttpFake&) = delete;
  HttpFake& operator=(const HttpFake&) = delete;

  int port() const;
  std::string base_url() const;                  // "http://127.0.0.1:PORT" (or https)
  std::string url(std::string_view path) const;  // base_url() + path

  void on(std::string path, FakeHandler handler);  // exact path, any method (HEAD gets GET's answer, no body)
  void on_prefix(std::string prefix, FakeHandler handler);
  // The nth request to `path` gets steps[n]; once they run out the last step answers every further request.
  void script(std::string path, std::vector<FakeHandler> steps);
  void serve_bytes(std::string path, std::string bytes, ServeFaults faults = {});
  // The file is read once, now.
  void serve_file(std::string path, const std::filesystem::path& file, ServeFaults faults = {});

  std::vector<FakeRequest> requests() const;  // every request so far, in arrival order
  std::vector<FakeRequest> requests_to(std::string_view path) const;
  std::size_t count(std::string_view path) const;
  void clear_log();

 private:
  struct Impl;
  explicit HttpFake(std::unique_ptr<Impl> impl);
  void start();
  std::unique_ptr<Impl> impl_;
};

// A loopback address where nothing listens.
inline std::string unreachable_base() {
  HttpFake closed;
  return closed.base_url();
}

}  // namespace testing_support
