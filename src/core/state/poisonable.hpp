// A mutex around a value that is marked poisoned for good when a holder unwinds by an exception,
// so later users refuse to work on a half-changed value.
#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace state {

struct Poisoned {};

template <class T>
class Poisonable {
 public:
  explicit Poisonable(T value) : value_(std::move(value)) {}

  class Guard {
   public:
    Guard(Guard&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)), depth_(o.depth_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > depth_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Poisonable;
    explicit Guard(Poisonable& o) : owner_(&o), lock_(o.mutex_), depth_(std::uncaught_exceptions()) {}
    Poisonable* owner_;
    std::unique_lock<std::mutex> lock_;
    int depth_;
  };

  std::expected<Guard, Poisoned> lock() {
    Guard g(*this);
    if (poisoned_) return std::unexpected(Poisoned{});
    return g;
  }

  bool is_poisoned() {
    std::lock_guard l(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace state
