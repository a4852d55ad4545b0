/*
 * Keeps entries in a map for lookup by name, and the names in a separate list that preserves the
 * order of the add calls.
 */
#include "commands/table.hpp"

namespace commands {

void CommandTable::add(std::string name, Kind kind, std::function<Result(Context&, const Args&)> run) {
  // Copied here because the next statement moves name away.
  order_.push_back(name);
  entries_.insert_or_assign(std::move(name), Entry{kind, std::move(run)});
}

const Entry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const { return order_; }

}  // namespace commands
