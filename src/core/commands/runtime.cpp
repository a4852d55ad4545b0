#include "commands/runtime.hpp"

namespace commands {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads) {}

TaskPool::~TaskPool() {
  {
    std::unique_lock l(mutex_);
    idle_.wait(l, [&] { return queue_.empty() && busy_ == 0; });
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::spawn(std::function<void()> task) {
  std::unique_lock l(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task needs a free thread of its own: one blocked for minutes must not hold up the next.
  if (waiting_ < queue_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { worker(); });
  }
  l.unlock();
  wake_.notify_one();
}

void TaskPool::wait_idle() {
  std::unique_lock l(mutex_);
  idle_.wait(l, [&] { return queue_.empty() && busy_ == 0; });
}

void TaskPool::worker() {
  std::unique_lock l(mutex_);
  for (;;) {
    ++waiting_;
    wake_.wait(l, [&] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (queue_.empty()) return;  // stopping
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    l.unlock();
    try {
      task();
    } catch (...) {
      // A task answers its own failures; nothing may escape into the pool.
    }
    l.lock();
    --busy_;
    if (queue_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace commands
