// The started game: its process, the two output readers and the exit waiter.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/shell_port.hpp"

namespace minecraft {

inline constexpr std::string_view kGameLogEvent = "game-log";
inline constexpr std::string_view kGameExitEvent = "game-exit";

struct GameProcess {
  pid_t pid = -1;
  int out_fd = -1;  // read ends, owned by the readers once started
  int err_fd = -1;
};

// Starts `program` with `args` in `cwd`, standard input at end of file, both outputs on pipes, in a session of
// its own (so a terminal's hang-up or Ctrl+C reaching the launcher does not end the game). The error is the
// system's text.
std::expected<GameProcess, std::string> start_game_process(const std::filesystem::path& program,
                                                           const std::vector<std::string>& args,
                                                           const std::filesystem::path& cwd);

// Splits a byte stream into lines (line feed, one carriage return before it dropped; a last line without a line
// feed counts), each decoded lossily. Feed chunks, then finish().
class LineSplitter {
 public:
  explicit LineSplitter(std::function<void(std::string)> on_line) : on_line_(std::move(on_line)) {}
  void feed(std::string_view bytes);
  void finish();

 private:
  void emit(std::string_view raw);
  std::function<void(std::string)> on_line_;
  std::string pending_;
};

// Every occurrence of `secret` in `line` replaced by "***" (nothing when the secret is empty).
std::string mask_secret(std::string line, std::string_view secret);

// `launcher-game.log`, shared by the two readers of one run.
struct GameLog {
  std::mutex mutex;
  int fd = -1;
  ~GameLog();
};
// Created or truncated; null when it cannot be opened (the game then runs without a copy).
std::shared_ptr<GameLog> open_game_log(const std::filesystem::path& path);

// Where the game's reader and exit-waiter threads run. The launcher's (detached()) lets each go at once: a game
// and its threads outlive any command, and the launcher itself. An owner of one's own (a test) keeps them and
// joins them in join() and on destruction, so the shell they use outlives them.
class GameThreads {
 public:
  GameThreads() = default;
  ~GameThreads();
  GameThreads(const GameThreads&) = delete;
  GameThreads& operator=(const GameThreads&) = delete;

  static GameThreads& detached();
  void start(std::function<void()> work);
  // Waits for every thread started so far (for a game's, until the game has ended).
  void join();

 private:
  struct Detached {};
  explicit GameThreads(Detached) : detach_(true) {}
  bool detach_ = false;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Reads one stream to its end on a thread of `threads`: each line is masked, written to the log and emitted as
// "game-log" (with `prefix` in the event only).
void start_output_reader(GameThreads& threads, app::ShellPort& shell, std::shared_ptr<GameLog> log, int fd,
                         std::string prefix, std::string secret);

// The exit code of a wait status: the exit status, or -1 for a signal.
int exit_code_of(int wait_status);
// Without blocking: the code when the process has ended, none while it runs (or when asking failed).
std::optional<int> poll_exit(pid_t pid);

// Waits for the game on a thread of `threads`, then runs `on_exit(code)`.
void start_exit_waiter(GameThreads& threads, pid_t pid, std::function<void(int)> on_exit);

}  // namespace minecraft
