// A command table: every command the page can call, by exact name, over the context its bodies get.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/command.hpp"

namespace commands {

enum class Kind {
  Sync,   // runs to its end on the main thread, inside the dispatch call
  Async,  // a task on the runtime; its blocking work goes through run_blocking
};

template <class Context>
struct Entry {
  Kind kind;
  std::function<Result(Context&, const Args&)> run;
};

template <class Context>
class CommandTable {
 public:
  void add(std::string name, Kind kind, std::function<Result(Context&, const Args&)> run) {
    order_.push_back(name);
    entries_.insert_or_assign(std::move(name), Entry<Context>{kind, std::move(run)});
  }
  // Exact, case-sensitive match of the whole name.
  const Entry<Context>* find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const { return order_; }  // in registration order

 private:
  std::unordered_map<std::string, Entry<Context>> entries_;
  std::vector<std::string> order_;
};

}  // namespace commands
