// A game server of our own on 127.0.0.1 (ephemeral port) that speaks the 1.7.10 status protocol: handshake
// (protocol 5), status request and answer, ping and pong. Faulty variants answer the way broken or hostile
// servers do. Each connection runs on its own thread; the destructor ends them all.
//
//   testing_support::SlpFake server;                                  // a healthy server
//   auto ms = online::measure_mc_slp_ping_ms("127.0.0.1", server.port());
//   EXPECT_EQ(server.handshakes().at(0).protocol, 5);
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class SlpFake {
 public:
  enum class Mode {
    Status,           // the real exchange
    Silent,           // accepts, never answers
    OversizedLength,  // announces a status answer of 262,145 bytes
    OverlongVarint,   // a length whose fifth byte says another follows
    NoPong,           // answers the status, reads the ping, never answers it
    CloseMidPacket,   // announces 100 bytes, sends 10, closes
    EmptyStatus,      // a status answer of length 0, then the pong
  };
  struct Script {
    int packets_before_pong = 0;           // packets of id 0x02 sent after the ping, before the pong
    std::size_t status_bytes = 0;          // when set, the status answer is a packet of this length
    std::chrono::milliseconds trickle{0};  // when set, the status answer goes out one byte per pause
  };
  explicit SlpFake(Mode mode = Mode::Status, int packets_before_pong = 0);
  SlpFake(Mode mode, Script script);
  ~SlpFake();
  SlpFake(const SlpFake&) = delete;
  SlpFake& operator=(const SlpFake&) = delete;

  std::uint16_t port() const { return port_; }

  struct Handshake {
    std::uint32_t protocol = 0;
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t next_state = 0;
    bool status_request = false;  // the status request followed
    std::string ping;             // the ping packet as read (length byte included), empty when none came
  };
  std::vector<Handshake> handshakes() const;  // one per connection that sent one

  // A loopback port that refuses connections, held for the life of the test process so no one else takes it.
  static std::uint16_t refusing_port();

 private:
  void accept_loop();
  void serve(int fd);
  bool read_exact(int fd, std::string& out, std::size_t n);
  bool read_varint(int fd, std::uint32_t& out);
  void hold(int fd);  // until the client closes or the fake stops
  void send_status(int fd);

  Mode mode_;
  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<Handshake> handshakes_;
};

}  // namespace testing_support
