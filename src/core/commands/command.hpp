// What a command answers, and how its named arguments are read. The mechanism only: what a body gets is the
// application's business (app/context.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/strict.hpp"

namespace commands {

// A command's answer: its value as compact JSON text, or its error text shown to the player unchanged.
using Result = std::expected<std::string, std::string>;

inline Result ok_null() { return std::string("null"); }
inline Result ok_json(const json::Doc& d) { return json::dump_compact(d); }
inline Result ok_json(const json::Value& v) { return json::dump_compact(v); }
inline Result fail(std::string text) { return std::unexpected(std::move(text)); }
// A command that handed the application over to its restart: nothing goes back to the page. (An empty text is
// never a JSON value, so it cannot be mistaken for one.)
inline Result no_answer() { return std::string(); }
inline bool is_no_answer(const Result& r) { return r.has_value() && r->empty(); }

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
  // A record argument read by its own reader (`reader(const json::Doc&)` answers expected<T, text>).
  template <class T, class F>
  std::expected<T, std::string> required(std::string_view key, F&& reader) const {
    const json::Doc* v = find(key);
    if (!v) return std::unexpected(missing(key));
    auto r = reader(*v);
    if (!r) return std::unexpected(invalid(key, r.error()));
    return std::move(*r);
  }
  template <class T, class F>
  std::expected<std::optional<T>, std::string> optional(std::string_view key, F&& reader) const {
    const json::Doc* v = find(key);
    if (!v || v->is_null()) return std::optional<T>{};
    auto r = reader(*v);
    if (!r) return std::unexpected(invalid(key, r.error()));
    return std::optional<T>{std::move(*r)};
  }

 private:
  const json::Doc* find(std::string_view key) const;
  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, const std::string& why) const;

  std::string_view command_;
  const json::Doc& object_;
};

}  // namespace commands
