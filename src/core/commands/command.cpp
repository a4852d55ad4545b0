#include "commands/command.hpp"

#include <fmt/format.h>

namespace commands {

Result not_implemented(std::string_view name) { return fail(fmt::format("Not implemented: {}", name)); }

std::string unknown_command_error(std::string_view name) { return fmt::format("Unknown command `{}`", name); }

std::string arguments_not_object_error(std::string_view command) {
  return fmt::format("Command `{}` takes an object of named arguments", command);
}

const json::Doc* Args::find(std::string_view key) const {
  // Named arguments come from the page's own serialiser; the last of a repeated key counts.
  const json::Doc* found = nullptr;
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

template <class T, class F>
std::expected<T, std::string> Args::required(std::string_view key, F&& reader) const {
  const json::Doc* v = find(key);
  if (!v) return std::unexpected(missing(key));
  auto r = reader(*v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return std::move(*r);
}

template <class T, class F>
std::expected<std::optional<T>, std::string> Args::optional(std::string_view key, F&& reader) const {
  const json::Doc* v = find(key);
  if (!v || v->is_null()) return std::optional<T>{};
  auto r = reader(*v);
  if (!r) return std::unexpected(invalid(key, r.error()));
  return std::optional<T>{std::move(*r)};
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
  return required<std::string>(key, json::read_string);
}
std::expected<bool, std::string> Args::boolean(std::string_view key) const {
  return required<bool>(key, json::read_bool);
}
std::expected<std::optional<std::string>, std::string> Args::opt_string(std::string_view key) const {
  return optional<std::string>(key, json::read_string);
}
std::expected<std::optional<std::uint32_t>, std::string> Args::opt_u32(std::string_view key) const {
  return optional<std::uint32_t>(key, json::read_u32);
}
std::expected<std::optional<std::uint64_t>, std::string> Args::opt_u64(std::string_view key) const {
  return optional<std::uint64_t>(key, json::read_u64);
}
std::expected<state::LauncherSettings, std::string> Args::settings(std::string_view key) const {
  return required<state::LauncherSettings>(key, state::read_settings);
}
std::expected<auth::McSessionResponse, std::string> Args::session(std::string_view key) const {
  return required<auth::McSessionResponse>(key, auth::read_session);
}

}  // namespace commands
