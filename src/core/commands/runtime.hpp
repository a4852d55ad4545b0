// The async runtime: a growable pool of threads for command tasks and their blocking work.
// It grows on demand because a sign-in holds a thread for minutes and a game preparation for longer.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "commands/command.hpp"

namespace commands {

class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 64);
  ~TaskPool();  // waits for every queued and running task
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> task);
  // Blocks until no task is queued or running (for tests and the headless runner).
  void wait_idle();

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t max_threads_;
  std::size_t waiting_ = 0;
  std::size_t busy_ = 0;
  bool stopping_ = false;
};

// The blocking closure of a command. A closure that does not come back normally (it threw) answers
// "Task join error: {}" and whatever it would have written back is not written.
// A blocking step that answers a Result: its answer, or the task's failure.
inline Result flatten(std::expected<Result, std::string> r) {
  if (!r) return fail(r.error());
  return std::move(*r);
}

template <class F>
auto run_blocking(F&& f) -> std::expected<std::invoke_result_t<F>, std::string>
  requires(!std::is_void_v<std::invoke_result_t<F>>)
{
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Task join error: task panicked: {}", e.what()));
  } catch (...) {
    return std::unexpected(std::string("Task join error: task panicked"));
  }
}

}  // namespace commands
