/*
 * Hands closures from other threads to the GLib main loop and lets a worker block until its
 * closure has run. Each closure moves to the heap, travels as source data to run_task, and
 * free_task deletes it when its source goes away, run or skipped. Once the done flag is set,
 * queued tasks are skipped and waiters return false.
 */
#include "main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace shell {

namespace {

std::thread::id g_main_id;
std::atomic<bool> g_loop_done{false};

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  if (!g_loop_done.load()) (*task)();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }
void mark_main_loop_done() { g_loop_done.store(true); }

void post_to_main(std::function<void()> task) {
  // An idle source rather than g_main_context_invoke: never runs inline, so posting order is kept.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

void post_to_main_after(unsigned ms, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_task, new std::function<void()>(std::move(task)), free_task);
}

// For workers only: on the main thread this wait would block the very loop that has to run the
// task.
bool run_on_main_and_wait(const std::function<void()>& task) {
  auto w = std::make_shared<Waiter>();
  post_to_main([w, &task] {
    task();
    std::lock_guard l(w->m);
    w->done = true;
    w->cv.notify_all();
  });
  std::unique_lock l(w->m);
  while (!w->done) {
    if (g_loop_done.load()) return false;
    // Setting the done flag does not signal `cv`, so the wait wakes every 50 ms to look at it
    // again.
    w->cv.wait_for(l, std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace shell
