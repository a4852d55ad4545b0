// GTK is single-threaded: everything that touches it runs on the main loop. Workers post there; calls that
// need an answer wait for it, unless the loop has already ended.
#pragma once

#include <functional>
#include <optional>

namespace shell {

// Marks the calling thread as the one running the GTK main loop.
void mark_main_thread();
bool on_main_thread();
// After this no posted task runs any more; waiting callers give up at once.
void mark_main_loop_done();

// Runs `task` on the main loop soon (in order of posting); from the main thread too.
void post_to_main(std::function<void()> task);
// Runs `task` on the main loop after `ms` milliseconds.
void post_to_main_after(unsigned ms, std::function<void()> task);

// Runs `task` on the main thread and waits for it; nothing when the loop has ended before it ran.
bool run_on_main_and_wait(const std::function<void()>& task);

template <class F>
auto call_on_main(F&& f) -> std::optional<decltype(f())> {
  std::optional<decltype(f())> out;
  if (on_main_thread()) {
    out.emplace(f());
    return out;
  }
  run_on_main_and_wait([&] { out.emplace(f()); });
  return out;
}

}  // namespace shell
