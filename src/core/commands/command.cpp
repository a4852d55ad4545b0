/*
 * Builds the error texts for commands and reads their named arguments by type. Each typed reader
 * passes a json reader to the required or optional template, which looks the key up through find
 * and words a failure through missing or invalid.
 */
#include "commands/command.hpp"

#include <fmt/format.h>

namespace commands {

std::string unknown_command_error(std::string_view name) { return fmt::format("Unknown command `{}`", name); }

std::string arguments_not_object_error(std::string_view command) {
  return fmt::format("Command `{}` takes an object of named arguments", command);
}

const json::Doc* Args::find(std::string_view key) const {
  // Named arguments come from the page's own serialiser; the last of a repeated key counts.
  const json::Doc* found = nullptr;
  // The scan runs to the end without a break so that a later duplicate wins. The pointer refers
  // into the caller's document, which must outlive this Args.
  for (const auto& [k, v] : object_.items())
    if (k == key) found = &v;
  return found;
}

std::string Args::missing(std::string_view key) const {
  return fmt::format("Command `{}` is missing the required argument `{}`", command_, key);
}

std::string Args::invalid(std::string_view key, const std::string& why) const {
  return fmt::format("Invalid argument `{}` of command `{}`: {}", key, command_, why);
}

// A null here counts as present and goes to the reader.
std::expected<std::string, std::string> Args::string(std::string_view key) const {
  return required<std::string>(key, json::read_string);
}
std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  return required<bool>(key, json::read_bool);
}
// Absent and null both give an empty optional, but a value the reader refuses is still an error.
std::expected<std::optional<std::string>, std::string> Args::opt_string(std::string_view key) const {
  return optional<std::string>(key, json::read_string);
}
std::expected<std::optional<std::uint32_t>, std::string> Args::opt_u32(std::string_view key) const {
  return optional<std::uint32_t>(key, json::read_u32);
}
std::expected<std::optional<std::uint64_t>, std::string> Args::opt_u64(std::string_view key) const {
  return optional<std::uint64_t>(key, json::read_u64);
}

}  // namespace commands
