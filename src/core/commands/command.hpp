// What a command body gets and answers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "app/shell_port.hpp"
#include "app/tray_state.hpp"
#include "auth/session_record.hpp"
#include "discord_presence/manager.hpp"
#include "json/strict.hpp"
#include "state/store.hpp"

namespace commands {

// The shared objects the shell injects (`state`, `tray`, `discord`; `app` is the shell and the configuration).
struct Context {
  app::ShellPort& shell;
  const app::Config& config;
  state::AppState& state;
  app::TrayState& tray;
  discord_presence::DiscordPresenceManager& discord;
};

// A command's answer: its value as compact JSON text, or its error text shown to the player unchanged.
using Result = std::expected<std::string, std::string>;

inline Result ok_null() { return std::string("null"); }
inline Result ok_json(const json::Doc& d) { return json::dump_compact(d); }
inline Result ok_json(const json::Value& v) { return json::dump_compact(v); }
inline Result fail(std::string text) { return std::unexpected(std::move(text)); }
// Placeholder of a command whose body has not been built yet.
Result not_implemented(std::string_view name);

// The shell's own error texts.
std::string unknown_command_error(std::string_view name);
std::string arguments_not_object_error(std::string_view command);

// Reads the JSON arguments of one request; each failure is the shell's argument error for that key.
class Args {
 public:
  Args(std::string_view command, const json::Doc& object) : command_(command), object_(object) {}

  std::expected<std::string, std::string> string(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> opt_string(std::string_view key) const;
  std::expected<std::optional<std::uint32_t>, std::string> opt_u32(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> opt_u64(std::string_view key) const;
  std::expected<state::LauncherSettings, std::string> settings(std::string_view key) const;
  std::expected<auth::McSessionResponse, std::string> session(std::string_view key) const;

 private:
  const json::Doc* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, const std::string& why) const;
  template <class T, class F>
  std::expected<T, std::string> required(std::string_view key, F&& reader) const;
  template <class T, class F>
  std::expected<std::optional<T>, std::string> optional(std::string_view key, F&& reader) const;

  std::string_view command_;
  const json::Doc& object_;
};

}  // namespace commands
