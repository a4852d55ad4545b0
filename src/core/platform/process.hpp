// Child processes started without a shell: the program is found on PATH, arguments pass as they are.
#pragma once

#include <spawn.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessOutput {
  int exit_code = -1;       // -1 when ended by a signal
  std::optional<int> signal;
  std::string out;          // standard output, raw bytes
  std::string err;          // standard error, raw bytes
};

// Runs argv[0] (looked up on PATH when it has no "/"), with standard input from /dev/null, and waits for it,
// capturing both outputs. The error is the system's text when the program cannot be started.
// With a timeout the child is killed when it runs longer, and the answer is an error.
std::expected<ProcessOutput, std::string> run_capture(const std::vector<std::string>& argv,
                                                      std::optional<std::chrono::milliseconds> timeout = {});

// A child's program and arguments as the system will see them: an argument holding a NUL would reach the child
// cut short, so it is refused. The error names the argument by its option, never by its value.
std::expected<void, std::string> check_child_arguments(const std::vector<std::string>& argv);

// Spawn attributes for a child: `flags`, and the default action for the signals the launcher ignores for itself
// only (SIGXFSZ), which the child would otherwise inherit as ignored.
struct ChildSpawnAttr {
  posix_spawnattr_t attr;
  explicit ChildSpawnAttr(short flags = 0);
  ~ChildSpawnAttr();
  ChildSpawnAttr(const ChildSpawnAttr&) = delete;
  ChildSpawnAttr& operator=(const ChildSpawnAttr&) = delete;
};

// The full path of a program found on PATH, as execvp would find it.
std::optional<std::string> find_on_path(const std::string& program);

}  // namespace platform
