/*
 * Starts the game as a process of its own and follows it through two pipes and its exit status.
 * start_game_process returns the pid and the read ends; each start_output_reader call serves one
 * of them, cutting the bytes into lines, masking the secret, writing to the log and emitting an
 * event, while a waiter thread reports the exit code. Readers may share one GameLog, whose mutex
 * keeps lines whole. GameThreads decides whether those threads are joined or left to run.
 */
#include "minecraft/launch/game_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "json/strict.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace minecraft {

namespace {

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<GameProcess, std::string> start_game_process(const std::filesystem::path& program,
                                                           const std::vector<std::string>& args,
                                                           const std::filesystem::path& cwd) {
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  if (auto checked = platform::check_child_arguments(argv_text); !checked) return std::unexpected(checked.error());
  if (platform::has_nul(cwd.native())) return std::unexpected(std::string("the game folder's path holds a NUL character"));
  int out[2], err[2];
  // Close-on-exec keeps the pipes out of other programs started meanwhile; a stray write end there
  // would hold back the readers' end of file.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(platform::errno_text(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::unexpected(platform::errno_text(e));
  }
  SpawnActions fa;
  // The child performs these in the order added: both pipe ends must be copied to 1 and 2 before
  // closefrom drops everything from 3 up.
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa.actions, cwd.c_str());
  // The game outlives the launch: it must not keep the launcher's connections and pipes open.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
  // A new session detaches the game from the launcher's terminal and process group.
  platform::ChildSpawnAttr sa(POSIX_SPAWN_SETSID);

  // Resolved before the child changes its folder, so a relative Java path names the same file.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::absolute(program, ec);
  // These pointers refer into argv_text, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno. The parent's write ends are
  // closed either way, or the readers would never see the output end.
  int rc = posix_spawn(&pid, (ec ? program : exe).c_str(), &fa.actions, &sa.attr, argv.data(), environ);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return std::unexpected(platform::errno_text(rc));
  }
  return GameProcess{pid, out[0], err[0]};
}

void LineSplitter::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  // Feeding ab, a newline and cd emits ab and keeps cd; a following e and newline then emits cde.
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    emit(std::string_view(pending_).substr(start, nl - start));
  }
  pending_.erase(0, start);
}

void LineSplitter::finish() {
  if (!pending_.empty()) emit(pending_);
  pending_.clear();
}

void LineSplitter::emit(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  // Decoded per whole line, so a character split between two reads is joined before conversion.
  on_line_(platform::utf8_lossy(raw));
}

std::string mask_secret(std::string line, std::string_view secret) {
  // An empty secret would match at every position and the loop would never end.
  if (secret.empty()) return line;
  for (std::size_t at = 0; (at = line.find(secret, at)) != std::string::npos;) {
    line.replace(at, secret.size(), "***");
    at += 3;
  }
  return line;
}

GameLog::~GameLog() {
  if (fd >= 0) ::close(fd);
}

std::shared_ptr<GameLog> open_game_log(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  auto log = std::make_shared<GameLog>();
  log->fd = fd;
  return log;
}

GameThreads::~GameThreads() { join(); }

GameThreads& GameThreads::detached() {
  static GameThreads launcher{Detached{}};
  return launcher;
}

void GameThreads::start(std::function<void()> work) {
  std::thread t(std::move(work));
  if (detach_) {
    t.detach();
    return;
  }
  std::lock_guard g(mutex_);
  threads_.push_back(std::move(t));
}

void GameThreads::join() {
  // Taken out under the lock but joined outside it, so a thread still running can call start
  // without a deadlock.
  std::vector<std::thread> started;
  {
    std::lock_guard g(mutex_);
    started.swap(threads_);
  }
  for (auto& t : started) t.join();
}

void start_output_reader(GameThreads& threads, app::ShellPort& shell, std::shared_ptr<GameLog> log, int fd,
                         std::string prefix, std::string secret) {
  // The thread shares the log and owns fd, but only borrows shell, which must outlive it.
  threads.start([&shell, log = std::move(log), fd, prefix = std::move(prefix), secret = std::move(secret)]() mutable {
    LineSplitter lines([&](std::string line) {
      line = mask_secret(std::move(line), secret);
      if (log) {
        std::lock_guard l(log->mutex);
        write_all(log->fd, line + "\n");
      }
      shell.emit(kGameLogEvent, json::dump_compact(json::Doc(prefix + line)));
    });
    char buf[8192];
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      lines.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    lines.finish();
    close_fd(fd);
  });
}

// A game ended by a signal gives -1.
int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return -1;
}

// None means still running or a failed wait. A reported exit is consumed, so a start_exit_waiter
// on the same pid would then pass -1.
std::optional<int> poll_exit(pid_t pid) {
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) return exit_code_of(status);
  return std::nullopt;
}

void start_exit_waiter(GameThreads& threads, pid_t pid, std::function<void(int)> on_exit) {
  threads.start([pid, on_exit = std::move(on_exit)] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    on_exit(r == pid ? exit_code_of(status) : -1);
  });
}

}  // namespace minecraft
