// A stand-in for the chat-app client's local IPC endpoint: a Unix socket server on a thread of its own that
// answers the handshake with READY and each command with a reply carrying its nonce, and records every frame.
//
//   testing_support::IpcFake fake(runtime / "discord-ipc-0");   // listening when the constructor returns
//   ... manager.sync(true, ...) ...
//   ASSERT_TRUE(fake.wait_for_frames(2));
//   EXPECT_EQ(fake.frames()[0].bytes, expected_handshake);
//
// Destroying it closes every connection and removes the socket file, as a client that quits does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "json/strict.hpp"

namespace testing_support {

enum class IpcAnswer {
  Ready,           // READY to the handshake, a reply to every command
  Reject,          // opcode 2 (close) to the handshake, then the connection is closed
  EmptyReady,      // opcode 1 with an empty payload to the handshake
  SilentCommands,  // READY, and no reply to any command
};

struct IpcFrame {
  int connection = 0;  // 0 for the first accepted connection, 1 for the next, ...
  std::uint32_t opcode = 0;
  std::string payload;  // as received
  std::string bytes;    // header and payload, as received
  json::Value json() const;
};

class IpcFake {
 public:
  explicit IpcFake(std::filesystem::path socket_path, IpcAnswer answer = IpcAnswer::Ready);
  ~IpcFake();
  IpcFake(const IpcFake&) = delete;
  IpcFake& operator=(const IpcFake&) = delete;

  const std::filesystem::path& path() const;
  std::vector<IpcFrame> frames() const;
  int connections() const;  // accepted so far
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Until the launcher has closed this connection (end of stream on the fake's side).
  bool wait_closed(int connection, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool closed(int connection) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A socket file nobody listens on any more, as a crashed client leaves behind.
void make_stale_socket(const std::filesystem::path& path);

}  // namespace testing_support
