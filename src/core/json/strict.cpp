/*
 * Parses JSON text through nlohmann's SAX interface into a Doc that keeps repeated keys, and
 * converts between Doc and the plain Value. The typed readers then take single values out of a Doc
 * without any coercion, and record_members matches an object or array against a list of keys.
 * Failures come back as error texts, with wording shared through describe and invalid_type.
 * Parsing to a Value goes through a Doc first, so both entry points accept the same input.
 */
#include "json/strict.hpp"

#include <fmt/format.h>

#include <limits>

namespace json {
namespace {

// Builds a Doc, appending object members as they come so a repeated key stays visible.
class DocBuilder final : public nlohmann::json_sax<Doc> {
 public:
  // The finished document; the pointers in stack_ lead into it, so the builder must not be moved
  // or copied while parsing.
  Doc root;
  std::string error;

  bool null() override { return put(Doc(nullptr)); }
  bool boolean(bool v) override { return put(Doc(v)); }
  bool number_integer(number_integer_t v) override { return put(Doc(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Doc(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Doc(v)); }
  bool string(string_t& v) override { return put(Doc(std::move(v))); }
  // JSON text has no binary values, so this event is refused rather than stored.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Doc::object()); }
  bool key(string_t& k) override {
    // Held until the value arrives: put() consumes it for a scalar, open() for a nested container.
    // A nested object's own keys may then reuse the field, because the outer key has already been
    // moved out.
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Doc::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " prefix.
    if (auto pos = error.find("] "); error.starts_with("[json.exception") && pos != std::string::npos) {
      error.erase(0, pos + 2);
    }
    return false;
  }

 private:
  // The open containers from outermost to innermost. Empty means that the next value is the
  // document itself.
  std::vector<Doc*> stack_;
  std::string pending_key_;

  // Only the innermost open container grows, so pointers to its ancestors stay valid.
  Doc* put(Doc value) {
    // A top-level scalar ends here as well, so "5" alone is a valid document.
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    Doc& parent = *stack_.back();
    if (parent.is_array()) {
      parent.get_ref<Doc::array_t&>().push_back(std::move(value));
      return &parent.get_ref<Doc::array_t&>().back();
    }
    // The ordered map's own insertion looks the key up first and would not add a repeat. Appending
    // to its underlying vector keeps both members of {"a":1,"a":2}, which record_members relies on
    // to report the duplicate.
    auto& members = static_cast<std::vector<std::pair<const std::string, Doc>>&>(parent.get_ref<Doc::object_t&>());
    members.emplace_back(std::move(pending_key_), std::move(value));
    return &members.back().second;
  }
  bool open(Doc container) {
    // Everything that walks a value later (conversion, writing) recurses per level: a hostile answer nested
    // a hundred thousand deep must be an error text, not a stack overflow.
    if (stack_.size() >= kMaxDepth) {
      error = fmt::format("recursion limit exceeded (more than {} nested arrays or objects)", kMaxDepth);
      return false;
    }
    // put() returns the container's place inside its parent, so later members go into the tree and
    // not into a copy.
    stack_.push_back(put(std::move(container)));
    return true;
  }
  // The 128th container opens with 127 on the stack; the 129th finds 128 there and is refused.
  static constexpr std::size_t kMaxDepth = 128;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

std::expected<Doc, std::string> parse_document(std::string_view text) {
  // nlohmann skips a leading byte-order mark by itself, so it has to be caught before the parser
  // sees the text.
  if (text.starts_with(kBom)) return std::unexpected("expected value at line 1 column 1");
  DocBuilder builder;
  // The last two arguments make text after the value an error and keep comments from being
  // skipped.
  bool ok = Doc::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true, false);
  // The fallback text serves a stop that set no message of its own.
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

std::expected<Value, std::string> parse_value(std::string_view text) {
  // Going through the Doc applies the depth limit and the byte-order mark check here too.
  auto doc = parse_document(text);
  if (!doc) return std::unexpected(doc.error());
  return to_value(*doc);
}

Value to_value(const Doc& doc) {
  // Recurses once per nesting level, which kMaxDepth bounds for parsed documents. Signed, unsigned
  // and floating numbers keep their kind, so a large unsigned value does not pass through a
  // double.
  switch (doc.type()) {
    case Doc::value_t::object: {
      Value out = Value::object();
      for (const auto& [k, v] : doc.items()) out[k] = to_value(v);  // a later duplicate replaces the earlier
      return out;
    }
    case Doc::value_t::array: {
      Value out = Value::array();
      for (const auto& v : doc) out.push_back(to_value(v));
      return out;
    }
    case Doc::value_t::string: return doc.get<std::string>();
    case Doc::value_t::boolean: return doc.get<bool>();
    case Doc::value_t::number_integer: return doc.get<std::int64_t>();
    case Doc::value_t::number_unsigned: return doc.get<std::uint64_t>();
    case Doc::value_t::number_float: return doc.get<double>();
    default: return nullptr;
  }
}

Doc to_doc(const Value& value) {
  switch (value.type()) {
    case Value::value_t::object: {
      Doc out = Doc::object();
      // Value iterates its keys in sorted order, so the Doc gets them sorted; the order of the
      // original input does not come back.
      for (const auto& [k, v] : value.items()) out[k] = to_doc(v);
      return out;
    }
    case Value::value_t::array: {
      Doc out = Doc::array();
      for (const auto& v : value) out.push_back(to_doc(v));
      return out;
    }
    case Value::value_t::string: return value.get<std::string>();
    case Value::value_t::boolean: return value.get<bool>();
    case Value::value_t::number_integer: return value.get<std::int64_t>();
    case Value::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Value::value_t::number_float: return value.get<double>();
    default: return nullptr;
  }
}

// An indent of -1 puts everything on one line, and the false leaves non-ASCII text unescaped. The
// replace handler matters because the default one throws on invalid UTF-8.
std::string dump_compact(const Doc& doc) { return doc.dump(-1, ' ', false, Doc::error_handler_t::replace); }
std::string dump_compact(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }
std::string dump_pretty(const Doc& doc) { return doc.dump(2, ' ', false, Doc::error_handler_t::replace); }

std::string describe(const Doc& v) {
  switch (v.type()) {
    case Doc::value_t::null: return "null";
    case Doc::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Doc::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Doc::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    // dump() writes 1.0 as "1.0", so the message cannot be mistaken for one about an integer.
    case Doc::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    // Dumping adds the quotes and escapes, so a line break inside the string cannot split the
    // message.
    case Doc::value_t::string: return fmt::format("string {}", dump_compact(v));
    case Doc::value_t::array: return "sequence";
    case Doc::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Doc& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::expected<std::string, std::string> read_string(const Doc& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<bool, std::string> read_bool(const Doc& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

namespace {

// Integers only (no fraction, no exponent), inside [lo, hi].
template <class T>
std::expected<T, std::string> read_int(const Doc& v, std::string_view type_name) {
  // Must come before the is_number_integer() test, which is true for unsigned numbers as well. For
  // u16, 65535 passes and 65536 is an invalid value.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, type_name));
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // The parser yields signed numbers for text with a minus sign, but a Doc built in code can
    // hold a positive signed one, so the upper bound is checked here too. The negative test comes
    // first because a cast to unsigned would turn -1 into a huge number.
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0) return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
      if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
    } else {
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, type_name));
    }
    return static_cast<T>(i);
  }
  // 1.0 and 1e3 end here, since both parse as floating point, and so does an integer too large for
  // 64 bits.
  return std::unexpected(invalid_type(v, type_name));
}

}  // namespace

std::expected<std::uint16_t, std::string> read_u16(const Doc& v) { return read_int<std::uint16_t>(v, "u16"); }
std::expected<std::uint32_t, std::string> read_u32(const Doc& v) { return read_int<std::uint32_t>(v, "u32"); }
std::expected<std::uint64_t, std::string> read_u64(const Doc& v) { return read_int<std::uint64_t>(v, "u64"); }
std::expected<std::int64_t, std::string> read_i64(const Doc& v) { return read_int<std::int64_t>(v, "i64"); }

std::expected<std::vector<std::string>, std::string> read_string_list(const Doc& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto s = read_string(e);
    // One element of another type refuses the whole list; no partial list is returned.
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<std::vector<const Doc*>, std::string> record_members(const Doc& v, const RecordShape& shape) {
  // Runs parallel to shape.keys: found[i] belongs to keys[i]. The pointers lead into `v`, so the
  // document must outlive the answer.
  std::vector<const Doc*> found(shape.keys.size(), nullptr);
  if (v.is_array()) {
    const std::size_t n = v.size();
    if (n < shape.min_len) {
      return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements", n, shape.name,
                                         shape.keys.size()));
    }
    if (n > shape.keys.size()) return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", n));
    // With three keys and min_len 2, an array of two fills the first two places and leaves the
    // third nullptr, just like a key absent from an object.
    for (std::size_t i = 0; i < n; ++i) found[i] = &v[i];
    return found;
  }
  if (!v.is_object()) return std::unexpected(invalid_type(v, fmt::format("struct {}", shape.name)));
  for (const auto& [key, value] : v.items()) {
    for (std::size_t i = 0; i < shape.keys.size(); ++i) {
      if (shape.keys[i] != key) continue;
      // Tests the pointer and not the value, so a key first given as null still counts as given.
      if (found[i]) return std::unexpected(fmt::format("duplicate field `{}`", key));
      found[i] = &value;
      break;
    }
  }
  return found;
}

}  // namespace json
