/*
 * Drives net::HttpClient against HttpFake servers on loopback and compares both ends of an
 * exchange: what send or send_to returns, and which requests the fake logged. A typical test
 * registers a handler for a path, builds a client, sends, and then reads the fake's log or hit
 * count. Where a request must be refused up front, an error alone proves too little, so those
 * tests also require an empty log. send keeps the body in the response, while send_to hands it to
 * a sink after an optional check of the status and headers. The handlers run inside the test
 * program and may share its local variables.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/http_fake.hpp"

namespace {

using testing_support::FakeReply;
using testing_support::FakeRequest;
using testing_support::HttpFake;

// Uses the default options unless a test passes its own, as the parallel test does with
// {.parallel_transfers = 2}. A failure to create the client is recorded here, so the tests don't
// repeat that check.
net::HttpClient make_client(net::ClientOptions options = {}) {
  auto client = net::HttpClient::create(std::move(options));
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

TEST(HttpClient, GetAndJsonPost) {
  HttpFake fake;
  fake.on("/api/echo", [](const FakeRequest& r) {
    // The echoed method lets the body tell which method reached the server: for a GET the pieces
    // join to {"got":"GET"}.
    auto reply = testing_support::json_reply(R"({"got":")" + r.method + "\"}");
    // Sent in mixed case and looked up in lower case below, which shows that header lookup ignores
    // case.
    reply.headers.emplace_back("X-Mixed-Case", "Value");
    return reply;
  });
  auto client = make_client();

  auto got = client.send({.url = fake.url("/api/echo")});
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"got":"GET"})");
  EXPECT_EQ(got->header("x-mixed-case"), "Value");
  EXPECT_EQ(got->effective_url, fake.url("/api/echo"));

  auto posted = client.send({.method = "POST", .url = fake.url("/api/echo"), .body = R"({"a":1})"});
  ASSERT_TRUE(posted.has_value()) << posted.error();
  EXPECT_EQ(posted->body, R"({"got":"POST"})");
  auto bare = client.send({.method = "POST", .url = fake.url("/api/echo")});
  ASSERT_TRUE(bare.has_value()) << bare.error();

  auto log = fake.requests();
  // The entries are read by index from here on, so a wrong count has to end the test first.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].body, R"({"a":1})");
  // The request named no content type; the client labels a body as JSON by itself.
  EXPECT_EQ(log[1].header("content-type"), "application/json");
  // With an Expect header the client would wait for the server's go-ahead before it sends the
  // body.
  EXPECT_FALSE(log[1].header("expect").has_value());
  // libcurl would label a bodiless POST as a form.
  EXPECT_FALSE(log[2].header("content-type").has_value());
  // The stated zero tells the server that no body follows.
  EXPECT_EQ(log[2].header("content-length"), "0");
  // One connection for all three.
  EXPECT_EQ(log[0].remote_port, log[1].remote_port);
  // A second connection would come from another local port, so equal ports mean that the first one
  // was reused.
  EXPECT_EQ(log[1].remote_port, log[2].remote_port);
}

TEST(HttpClient, DecodesGzipAndDeflateUnlessAskedNotTo) {
  const std::string text(10000, 'x');
  HttpFake fake;
  fake.on("/gzip", [&](const FakeRequest&) { return testing_support::gzip_reply(text); });
  fake.on("/deflate", [&](const FakeRequest&) { return testing_support::deflate_reply(text); });
  auto client = make_client();
  for (const char* path : {"/gzip", "/deflate"}) {
    auto got = client.send({.url = fake.url(path)});
    ASSERT_TRUE(got.has_value()) << got.error();
    // The text comes back at its full 10,000 bytes, so the caller sees the decoded body and not
    // the compressed one.
    EXPECT_EQ(got->body, text) << path;
  }
  // A missing header turns into an empty string, in which find gives npos, so it fails this check
  // just like a header without gzip.
  EXPECT_NE(fake.requests()[0].header("accept-encoding").value_or("").find("gzip"), std::string::npos);

  // No handler is registered for this path. The answer itself doesn't matter here, as the check is
  // on the request that the fake logged.
  auto raw = client.send({.url = fake.url("/plain-no-encoding-asked"), .decode_content = false});
  ASSERT_TRUE(raw.has_value());
  EXPECT_FALSE(fake.requests().back().header("accept-encoding").has_value());
}

TEST(HttpClient, RangeAndStreamingWithHeadersCheck) {
  const std::string bytes = "0123456789";
  HttpFake fake;
  fake.serve_bytes("/f", bytes);
  auto client = make_client();

  std::string received;
  // Stays empty until the headers check fills it, which lets the sink notice a chunk that comes
  // too early.
  std::optional<net::Response> seen;
  auto got = client.send_to(
      {.url = fake.url("/f"), .range_from = 4},
      [&](std::string_view chunk) {
        EXPECT_TRUE(seen.has_value()) << "body before the headers check";
        received += chunk;
        return true;
      },
      [&](const net::Response& head) {
        // The head is copied so that its length and headers can be examined after the transfer.
        // Returning true lets the body through.
        seen = head;
        return true;
      });
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->status, 206);
  // The bytes went to the sink, so the response keeps no second copy.
  EXPECT_EQ(got->body, "");
  // Starting at offset 4 of ten bytes leaves "456789". That is six bytes, and the content-range
  // names 4-9 because its last position is inclusive.
  EXPECT_EQ(received, "456789");
  EXPECT_EQ(seen->content_length, 6u);
  EXPECT_EQ(seen->header("content-range"), "bytes 4-9/10");
  // The range has a start and no end, so it asks for everything from byte 4 on.
  EXPECT_EQ(fake.requests_to("/f")[0].header("range"), "bytes=4-");

  // The answer to a HEAD declares ten bytes and carries none. The client must report that length
  // without treating the absent body as cut short.
  auto head = client.send({.method = "HEAD", .url = fake.url("/f")});
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->content_length, 10u);
  EXPECT_EQ(head->body, "");

  // A check that says no stops the transfer before any byte reaches the sink.
  bool sink_called = false;
  // The assignment in the sink yields true, so the sink itself would let the transfer go on; the
  // refusal can come only from the headers check.
  auto refused = client.send_to(
      {.url = fake.url("/missing")}, [&](std::string_view) { return sink_called = true; },
      [](const net::Response& head) { return head.status == 200; });
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(sink_called);
  // A sink that says no is an error too.
  auto stopped = client.send_to({.url = fake.url("/f")}, [](std::string_view) { return false; });
  EXPECT_FALSE(stopped.has_value());
}

TEST(HttpClient, RefusesOtherSchemesBeforeSending) {
  HttpFake fake;
  auto client = make_client();
  const std::string port = std::to_string(fake.port());
  // The list mixes other schemes with an address that has no scheme and an empty one. libcurl
  // guesses a scheme when none is given, so the bare host and port must be refused before libcurl
  // gets to guess. Those with a port point at the running fake.
  const std::vector<std::string> urls = {"ftp://127.0.0.1:" + port + "/x", "file:///etc/passwd",
                                        "gopher://127.0.0.1:" + port, "127.0.0.1:" + port + "/x", "",
                                        "dict://127.0.0.1:" + port + "/x"};
  for (const auto& url : urls) {
    auto got = client.send({.url = url});
    ASSERT_FALSE(got.has_value()) << url;
    // The text is matched as well, because a failed connection or an unsupported protocol would
    // also give an error, but for another reason.
    EXPECT_NE(got.error().find("only http and https"), std::string::npos) << got.error();
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(HttpClient, RefusesANulInTheAddressOrAHeaderBeforeSending) {
  HttpFake fake;
  fake.on("/x", [](const FakeRequest&) { return testing_support::json_reply("{}"); });
  auto client = make_client();
  // The explicit length is needed: built from the literal alone, the string would end at the NUL
  // and be empty, and no case below would contain one.
  const std::string nul("\0", 1);
  struct Case {
    net::Request request;
    std::string error;
  };
  // Each case puts the NUL in a different place: address, token, header value. Treated as a C
  // string, the first address would end at /x, which has a handler and would answer normally, so a
  // silent cut would show up as a success.
  const Case cases[] = {
      {{.url = fake.url("/x") + nul + "/elsewhere"}, "the request's address holds a NUL character"},
      {{.url = fake.url("/x"), .bearer_token = "tok" + nul + "en"}, "Invalid bearer token"},
      {{.url = fake.url("/x"), .headers = {{"X-Name", "a" + nul + "b"}}}, "Invalid request header"},
  };
  for (const auto& c : cases) {
    auto got = client.send(c.request);
    ASSERT_FALSE(got.has_value()) << c.error;
    // The whole text is compared, which also shows that the error doesn't repeat the token or the
    // header value.
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(HttpClient, FollowsRedirectsOnlyWithinHttpAndHttps) {
  HttpFake fake;
  // The chain uses both forms of a location: a path relative to the current address here, and a
  // complete address in the next step.
  fake.on("/start", [](const FakeRequest&) { return testing_support::redirect_reply("/middle", 301); });
  fake.on("/middle", [&](const FakeRequest&) { return testing_support::redirect_reply(fake.url("/end"), 307); });
  fake.on("/end", [](const FakeRequest&) { return testing_support::status_reply(200, "done"); });
  fake.on("/to-file", [](const FakeRequest&) { return testing_support::redirect_reply("file:///etc/passwd"); });
  fake.on("/to-ftp", [&](const FakeRequest&) {
    return testing_support::redirect_reply("ftp://127.0.0.1:" + std::to_string(fake.port()) + "/end");
  });
  fake.on("/loop", [](const FakeRequest&) { return testing_support::redirect_reply("/loop"); });
  auto client = make_client();

  std::string streamed;
  auto got = client.send_to({.url = fake.url("/start")}, [&](std::string_view c) {
    streamed += c;
    return true;
  });
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(streamed, "done");  // the redirects' own bodies never reach the sink
  // The address reported is that of the last hop, /end, and not the one that was asked for.
  EXPECT_EQ(got->effective_url, fake.url("/end"));

  for (const char* path : {"/to-file", "/to-ftp"}) {
    auto refused = client.send({.url = fake.url(path)});
    ASSERT_FALSE(refused.has_value()) << path;
    // The refusal has to name the redirect; a generic failure to fetch the target would not show
    // that the scheme was checked.
    EXPECT_NE(refused.error().find("Redirect refused"), std::string::npos) << refused.error();
  }
  // The single hit comes from the chain above, so neither refused redirect added one.
  EXPECT_EQ(fake.count("/end"), 1u);
  auto loop = client.send({.url = fake.url("/loop")});
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error(), "Too many redirects (10)");
  // The first request plus ten followed redirects make 11 hits. The eleventh answer asks for one
  // more hop, and that one is refused.
  EXPECT_EQ(fake.count("/loop"), 11u);
}

TEST(HttpClient, BearerOnlyOverHttpsOrLoopbackAndNeverToAnotherOrigin) {
  // Two fakes listen on two ports, which makes them two origins even though both are on this
  // machine.
  HttpFake a;
  HttpFake b;
  a.on("/same", [](const FakeRequest&) { return testing_support::redirect_reply("/target"); });
  a.on("/target", [](const FakeRequest&) { return testing_support::status_reply(200, "ok"); });
  a.on("/away", [&](const FakeRequest&) {
    // The target is loopback too, so the rule about plain http doesn't apply to it; what must hold
    // back the credentials here is the change of origin.
    return testing_support::redirect_reply("http://localhost:" + std::to_string(b.port()) + "/target");
  });
  b.on("/target", [](const FakeRequest&) { return testing_support::status_reply(200, "b"); });
  auto client = make_client();

  auto same = client.send({.url = a.url("/same"), .headers = {{"Cookie", "c=1"}}, .bearer_token = "tok"});
  ASSERT_TRUE(same.has_value()) << same.error();
  // The log holds /same and /target at this point, so the token has to be on the first request and
  // on the redirected one.
  for (const auto& r : a.requests()) EXPECT_EQ(r.header("authorization"), "Bearer tok") << r.path;

  auto away = client.send({.url = a.url("/away"), .headers = {{"Cookie", "c=1"}}, .bearer_token = "tok"});
  ASSERT_TRUE(away.has_value()) << away.error();
  // The redirect itself is followed, and the checks below show that it goes on without the token
  // and without the Cookie header that the caller set by hand.
  EXPECT_EQ(away->body, "b");
  ASSERT_EQ(b.requests().size(), 1u);
  EXPECT_FALSE(b.requests()[0].header("authorization").has_value());
  EXPECT_FALSE(b.requests()[0].header("cookie").has_value());

  // Plain http to a host that is not loopback: refused before any lookup or connection.
  for (const char* url : {"http://example.invalid/api", "http://10.0.0.1/api", "http://127.0.0.1.example.invalid/"}) {
    auto refused = client.send({.url = url, .bearer_token = "tok"});
    ASSERT_FALSE(refused.has_value()) << url;
    EXPECT_NE(refused.error().find("Refusing to send a token"), std::string::npos) << refused.error();
    // The search includes a closing quotation mark because "tok" alone also occurs in the word
    // "token" of the message.
    EXPECT_EQ(refused.error().find("tok\""), std::string::npos);
  }
  // Written out as it is, the line break would end the Authorization header and start a second
  // header, X-Evil.
  auto injected = client.send({.url = a.url("/target"), .bearer_token = "tok\r\nX-Evil: 1"});
  EXPECT_FALSE(injected.has_value());
}

TEST(HttpClient, ABodyNeverFollowsARedirectToAnotherOrigin) {
  HttpFake a;
  HttpFake b;
  a.on("/token", [&](const FakeRequest&) {
    // A 307 asks the client to repeat the method and the body, so following it would hand the
    // refresh token to the second server.
    return testing_support::redirect_reply("http://localhost:" + std::to_string(b.port()) + "/token", 307);
  });
  a.on("/moved", [](const FakeRequest&) { return testing_support::redirect_reply("/token-here", 308); });
  // Echoes the body, so the answer itself proves whether the payload came along.
  a.on("/token-here", [](const FakeRequest& r) { return testing_support::status_reply(200, r.body); });
  b.on("/token", [](const FakeRequest&) { return testing_support::status_reply(200, "stolen"); });
  auto client = make_client();

  auto away = client.send({.method = "POST", .url = a.url("/token"), .body = R"({"refresh_token":"secret"})"});
  ASSERT_FALSE(away.has_value());
  EXPECT_NE(away.error().find("Redirect refused"), std::string::npos) << away.error();
  // A GET without a body may go on to another origin with its credentials removed, but a request
  // with a body is not followed there at all.
  EXPECT_TRUE(b.requests().empty());

  // Within the same origin the body goes along, as a 308 asks.
  auto here = client.send({.method = "POST", .url = a.url("/moved"), .body = "payload"});
  ASSERT_TRUE(here.has_value()) << here.error();
  EXPECT_EQ(here->body, "payload");
}

TEST(HttpClient, TransportFailuresAndTimeouts) {
  HttpFake fake;
  // Ten bytes sent singly with pauses of 100 ms take about a second, well over the 300 ms allowed
  // below. Data keeps arriving all the while, so the time-out limits the whole transfer and not
  // just a silence.
  FakeReply slow = testing_support::status_reply(200, std::string(10, 'x'));
  slow.chunk_size = 1;
  slow.chunk_delay = std::chrono::milliseconds(100);
  fake.on("/slow", [=](const FakeRequest&) { return slow; });
  FakeReply shortened = testing_support::status_reply(200, "abc");
  // Declares ten bytes and sends three, so the end of the body comes too early.
  shortened.declared_length = 10;
  fake.on("/short", [=](const FakeRequest&) { return shortened; });
  auto client = make_client();

  auto timed_out = client.send({.url = fake.url("/slow"), .timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();

  auto cut = client.send({.url = fake.url("/short")});
  ASSERT_FALSE(cut.has_value());

  int closed_port = 0;
  {
    // The fake is destroyed at the end of this block. That leaves a port number which was valid a
    // moment ago and on which nothing listens any more.
    HttpFake gone;
    closed_port = gone.port();
  }
  auto refused = client.send({.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

TEST(HttpClient, AKeptBodyStopsAtItsCapCountedAsDecoded) {
  using net::kKiB;
  using net::kMiB;
  HttpFake fake;
  // Decodes to 64 MiB from a small compressed body, so a cap that counted the bytes on the wire
  // would not notice it.
  fake.on("/bomb", [](const FakeRequest&) { return testing_support::gzip_bomb(64 * kMiB); });
  fake.on("/endless", [](const FakeRequest&) { return testing_support::endless_reply(); });
  // One byte more than the cap of 1 MiB.
  fake.on("/declared", [](const FakeRequest&) { return testing_support::status_reply(200, std::string(kMiB + 1, 'x')); });
  fake.on("/exact", [](const FakeRequest&) { return testing_support::gzip_bomb(kMiB); });
  struct Case {
    const char* path;
    std::size_t cap;
    const char* error;  // empty: the whole body is kept
  };
  // The two /exact rows mark the border: a body as long as the cap is kept, and the same body with
  // a cap one byte lower is refused. That cap, 1,048,576 - 1 = 1,048,575, is no round number of
  // KiB, so the message gives it in bytes.
  const Case cases[] = {
      {"/bomb", kMiB, "the answer is larger than 1 MiB"},
      {"/endless", 256 * kKiB, "the answer is larger than 256 KiB"},
      {"/declared", kMiB, "the answer is larger than 1 MiB"},
      {"/exact", kMiB, ""},
      {"/exact", kMiB - 1, "the answer is larger than 1048575 bytes"},
  };
  auto client = make_client();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " cap " << c.cap);
    // Without the cap the endless body would run into this time-out instead.
    auto got = client.send({.url = fake.url(c.path), .timeout = std::chrono::seconds(20), .max_body = c.cap});
    if (*c.error == '\0') {
      ASSERT_TRUE(got.has_value()) << got.error();
      // The compressed reply decodes to spaces, and for this row the cap equals the length of the
      // body.
      EXPECT_EQ(got->body, std::string(c.cap, ' '));
    } else {
      ASSERT_FALSE(got.has_value()) << got->body.size();
      EXPECT_EQ(got.error(), c.error);
    }
  }
  // The cap is for kept bodies: a sink has limits of its own.
  std::size_t streamed = 0;
  // The cap of 1 KiB is set and has no effect here: the sink receives all 64 MiB, counted as
  // decoded.
  auto to_sink = client.send_to({.url = fake.url("/bomb"), .max_body = kKiB}, [&](std::string_view piece) {
    streamed += piece.size();
    return true;
  });
  ASSERT_TRUE(to_sink.has_value()) << to_sink.error();
  EXPECT_EQ(streamed, 64 * kMiB);
}

// libcurl reports a cut body as a transport error; two different lengths are the one case where it would not
// (it believes the last, so a body cut short of the first passed as whole).
TEST(HttpClient, ABodyShorterThanItsLengthIsNeverTakenAsComplete) {
  const std::string text(100000, 'x');
  HttpFake fake;
  // Makes a reply whose declared length and bytes sent disagree: with 10 declared and the
  // connection dropped after 3, libcurl reports 7 bytes remaining.
  auto cut = [](FakeReply r, std::uint64_t declared, std::size_t sent) {
    r.declared_length = declared;
    r.drop_after = sent;
    return r;
  };
  // The declared length of a compressed reply counts the compressed bytes, so the size has to be
  // taken from the encoded body and not from the text.
  const std::string gz = testing_support::gzip_reply(text).body;
  struct Case {
    const char* path;
    FakeReply reply;
    const char* error_part;
  };
  FakeReply two_lengths = testing_support::status_reply(200, "abc");
  two_lengths.headers.emplace_back("Content-Length", "10");  // the fake adds its own "3" after it
  const Case cases[] = {
      {"/cut", cut(testing_support::status_reply(200, "abcdefghij"), 10, 3), "7 bytes remaining"},
      {"/nothing", cut(testing_support::status_reply(200, "abcdefghij"), 10, 0), "10 bytes remaining"},
      {"/declared-more", cut(testing_support::status_reply(200, "abc"), 10, 3), "7 bytes remaining"},
      {"/gzip-cut", cut(testing_support::gzip_reply(text), gz.size(), gz.size() / 2), "bytes remaining"},
      {"/two-lengths", two_lengths, "the answer declares two different lengths"},
  };
  // Each handler holds its own copy of the reply.
  for (const auto& c : cases) fake.on(c.path, [r = c.reply](const FakeRequest&) { return r; });
  fake.serve_bytes("/whole", "whole");
  auto client = make_client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto kept = client.send({.url = fake.url(c.path)});
    ASSERT_FALSE(kept.has_value()) << "taken as complete: " << kept->body.size() << " bytes";
    EXPECT_NE(kept.error().find(c.error_part), std::string::npos) << kept.error();
    auto streamed = client.send_to({.url = fake.url(c.path)}, [](std::string_view) { return true; });
    // By now the sink may have received part of the body, so the result is the one sign that the
    // data is incomplete.
    EXPECT_FALSE(streamed.has_value());
    // The handle goes on to serve whole answers.
    auto whole = client.send({.url = fake.url("/whole")});
    ASSERT_TRUE(whole.has_value()) << whole.error();
    // A failed transfer must leave nothing behind, neither a half-read connection nor old bytes,
    // that would spoil the next one.
    EXPECT_EQ(whole->body, "whole");
  }
}

TEST(HttpClient, ParallelTransfersAreBoundedAndKeepTheirConnections) {
  HttpFake fake;
  std::mutex m;
  std::condition_variable arrived_cv;
  int arrived = 0, in_flight = 0, most = 0;
  fake.on("/work", [&](const FakeRequest&) {
    // Handlers for several connections run at once, and this lock guards the three counters they
    // share.
    std::unique_lock lock(m);
    ++arrived;
    most = std::max(most, ++in_flight);
    arrived_cv.notify_all();
    // The first waits for the second: a client that sent one at a time would leave it waiting alone.
    arrived_cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= 2; });
    // The lock is given up for the pause. Held, it would keep a third request from being counted
    // and hide a missing limit.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room for a third, were one let through
    lock.lock();
    --in_flight;
    return testing_support::status_reply(200, "done");
  });
  auto client = make_client({.parallel_transfers = 2});
  // Sized before the threads start, so the references they hold stay valid; each thread writes its
  // own element and needs no lock.
  std::vector<std::string> bodies(6);
  {
    // The threads join when this block ends, so the results below are read after the last
    // transfer.
    std::vector<std::jthread> threads;
    for (auto& body : bodies)
      threads.emplace_back([&] {
        auto got = client.send({.url = fake.url("/work")});
        // A failure stores its error text, which then shows up in the comparison below.
        body = got ? got->body : got.error();
      });
  }
  EXPECT_EQ(bodies, std::vector<std::string>(6, "done"));
  // Exactly two: more would break the limit, and fewer would mean that the transfers ran one after
  // another.
  EXPECT_EQ(most, 2);
  std::set<int> ports;
  for (const auto& r : fake.requests()) ports.insert(r.remote_port);
  EXPECT_LE(ports.size(), 2u) << "each transfer slot keeps its connection";
}

TEST(HttpClient, ACancelledTransferEndsWhileTheServerIsSilent) {
  HttpFake fake;
  FakeReply slow = testing_support::status_reply(200, std::string(100, 'x'));
  slow.chunk_size = 1;
  slow.chunk_delay = std::chrono::seconds(1);  // 100 s in all
  fake.on("/slow", [=](const FakeRequest&) { return slow; });
  auto client = make_client();
  bool started = false;
  // The first byte sets the flag that the cancelled callback reads. The sink returns true, so it
  // is the callback that ends the transfer, and it has to be asked during the server's pause
  // between two bytes.
  auto got = client.send_to({.url = fake.url("/slow"), .cancelled = [&] { return started; }},
                            [&](std::string_view) { return started = true; });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Transfer cancelled");
  auto before = client.send({.url = fake.url("/slow"), .cancelled = [] { return true; }});
  ASSERT_FALSE(before.has_value());
  // The one hit belongs to the first transfer.
  EXPECT_EQ(fake.count("/slow"), 1u) << "a transfer cancelled before it starts sends nothing";
}

TEST(HttpClient, LoopbackNeverGoesThroughAProxy) {
  HttpFake fake;
  fake.serve_bytes("/f", "direct");
  // A request sent through the address in these variables would not reach the fake. They are set
  // before the client is created and stay set until the transfer is over, so it makes no
  // difference when they are read.
  for (const char* var : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::setenv(var, "http://127.0.0.1:9", 1);
  auto client = make_client();
  auto got = client.send({.url = fake.url("/f")});
  // Cleared ahead of the assertions: a failed ASSERT leaves the test at once and would pass the
  // variables on to later tests in the same process.
  for (const char* var : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(var);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->body, "direct");
}

TEST(HttpClient, LoopbackHosts) {
  // All of 127.x.x.x counts, the name matches in either case, and an IPv6 address is written in
  // brackets as in a URL.
  for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "[::1]"})
    EXPECT_TRUE(net::is_loopback_host(host)) << host;
  // Near misses: names that merely begin like a loopback host, addresses with a part missing or
  // out of range, and a hexadecimal form that some resolvers would read as 127.
  for (const char* host : {"128.0.0.1", "127.0.0.1.example", "127.0.0", "localhost.example", "10.0.0.1", "[::2]", "",
                           "127.0.0.256", "0x7f.0.0.1"})
    EXPECT_FALSE(net::is_loopback_host(host)) << host;
}

}  // namespace
