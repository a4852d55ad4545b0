// The one strict JSON layer every reader of outside input goes through.
//
// Two value types:
//   json::Doc   - a parsed document whose objects keep every member in input order, a repeated key included,
//                 so record readers can refuse duplicates (nlohmann's own parser keeps only the last one).
//   json::Value - a plain JSON value: object keys sorted, last duplicate wins. Used for values passed on
//                 unread (service answers, `stats`) and for request bodies, whose keys go out sorted.
// Never write `using json = ...` at namespace scope: `json` is this namespace.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace json {

using Doc = nlohmann::ordered_json;
using Value = nlohmann::json;

// Exactly one JSON value with only JSON white space around it; valid UTF-8; no byte-order mark.
std::expected<Doc, std::string> parse_document(std::string_view text);
// Same acceptance, as a plain value (sorted keys, last duplicate wins).
std::expected<Value, std::string> parse_value(std::string_view text);

Value to_value(const Doc& doc);
Doc to_doc(const Value& value);

// Compact text, no white space; invalid UTF-8 in a string is replaced, never thrown on.
std::string dump_compact(const Doc& doc);
std::string dump_compact(const Value& value);
// Two-space indented text without a final line break.
std::string dump_pretty(const Doc& doc);

// The value, or null when it is absent.
template <class T>
Doc or_null(const std::optional<T>& v) {
  return v ? Doc(*v) : Doc(nullptr);
}

// --- Reading records -----------------------------------------------------------------------------
// Messages follow the usual wording of typed JSON readers ("missing field `x`", "invalid type: ...").

std::string describe(const Doc& v);  // "string \"x\"", "integer `5`", "floating point `1.5`", "map", ...
std::string invalid_type(const Doc& v, std::string_view expected);

std::expected<std::string, std::string> read_string(const Doc& v);
std::expected<bool, std::string> read_bool(const Doc& v);
std::expected<std::uint16_t, std::string> read_u16(const Doc& v);
std::expected<std::uint32_t, std::string> read_u32(const Doc& v);
std::expected<std::uint64_t, std::string> read_u64(const Doc& v);
std::expected<std::int64_t, std::string> read_i64(const Doc& v);
std::expected<std::vector<std::string>, std::string> read_string_list(const Doc& v);

// Null reads as absent; anything else goes through the inner reader.
template <class F>
auto read_optional(const Doc& v, F&& inner) -> std::expected<std::optional<typename decltype(inner(v))::value_type>,
                                                             std::string> {
  if (v.is_null()) return std::nullopt;
  auto r = inner(v);
  if (!r) return std::unexpected(r.error());
  return std::optional{std::move(*r)};
}

// The members of a record given as an object or as an array of its values in key order.
// Object form: unknown keys are skipped with their values; a known key given twice is refused.
// Array form: between `min_len` and `keys.size()` elements.
// The answer holds, per key, the value or nullptr when it was not given.
struct RecordShape {
  std::string_view name;  // e.g. "LauncherSettings", for messages
  std::span<const std::string_view> keys;
  std::size_t min_len;  // shortest accepted array
};
std::expected<std::vector<const Doc*>, std::string> record_members(const Doc& v, const RecordShape& shape);

std::string missing_field(std::string_view key);

}  // namespace json
