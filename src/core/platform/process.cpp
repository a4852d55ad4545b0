/*
 * Starts child processes without a shell and collects what they print. run_capture refuses
 * unusable arguments, makes two pipes, spawns the child with ChildSpawnAttr, drains both pipes
 * through poll until they close or the deadline passes, and then reaps the child. find_on_path
 * does its own PATH search and is separate from the one posix_spawnp makes.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/fs.hpp"

extern char** environ;

namespace platform {

std::optional<std::string> find_on_path(const std::string& program) {
  // A name with a slash is returned as it is, without checking that it exists.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // "<=" lets an empty last entry count: for "/bin:" the final round has start = 5 and searches
  // the current folder.
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<void, std::string> check_child_arguments(const std::vector<std::string>& argv) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (!has_nul(argv[i])) continue;
    if (i == 0) return std::unexpected(std::string("the program's path holds a NUL character"));
    // The value itself stays out of the message; for {"java", "--token", value} only "--token" is
    // named.
    if (argv[i - 1].starts_with("--")) return std::unexpected(fmt::format("the value of {} holds a NUL character", argv[i - 1]));
    return std::unexpected(fmt::format("argument {} holds a NUL character", i));
  }
  return {};
}

ChildSpawnAttr::ChildSpawnAttr(short flags) {
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The default-signal set takes effect only with this flag, so it is added to whatever the caller
  // passes.
  posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF));
}

ChildSpawnAttr::~ChildSpawnAttr() { posix_spawnattr_destroy(&attr); }

std::expected<ProcessOutput, std::string> run_capture(const std::vector<std::string>& argv,
                                                      std::optional<std::chrono::milliseconds> timeout) {
  if (argv.empty()) return std::unexpected("no program given");
  if (auto checked = check_child_arguments(argv); !checked) return std::unexpected(checked.error());
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of children; dup2 clears the flag on the copies that
  // become the child's outputs.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return std::unexpected(errno_text(e));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  ChildSpawnAttr attr;
  int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr.attr, args.data(), environ);
  // The parent's write ends are closed straight after the spawn: while one stays open, the read
  // end never reports end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return std::unexpected(errno_text(rc));
  }

  ProcessOutput result;
  // Both pipes are watched together: reading one to its end first could hang, with the child
  // blocked on the other, full one.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
  bool timed_out = false;
  char buf[16384];
  while (open_count > 0) {
    int wait_ms = -1;
    if (timeout) {
      // Worked out anew each round, so steady output or an interrupted poll does not extend the
      // deadline. Less than 1 ms left rounds to 0 and counts as expired.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    int n = ::poll(fds, 2, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive without POLLIN; the read then returns 0 and closes that side.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe goes on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  // The child has not been waited for yet, so its pid cannot have passed to another process.
  if (timed_out) ::kill(pid, SIGKILL);

  int status = 0;
  // Runs after a kill too, or the child would remain a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return std::unexpected("timed out");
  if (WIFEXITED(status)) {
    // A non-zero exit code is still a result, not an error; the caller has to look at it.
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
