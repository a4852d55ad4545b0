// The command table: every command the page can call, by exact name.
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

struct Entry {
  Kind kind;
  std::function<Result(Context&, const Args&)> run;
};

class CommandTable {
 public:
  void add(std::string name, Kind kind, std::function<Result(Context&, const Args&)> run);
  // Exact, case-sensitive match of the whole name.
  const Entry* find(std::string_view name) const;
  std::vector<std::string> names() const;  // in registration order

 private:
  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::string> order_;
};

// The launcher's 39 commands.
CommandTable launcher_commands();

}  // namespace commands
