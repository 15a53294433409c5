// A small, strict JSON (RFC 8259) value, reader and writer, for page-bridge messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qelto::policy::json {

struct value;
struct member;
using array = std::vector<value>;
// Members in document order; the reader refuses duplicate names.
using object = std::vector<member>;

struct value {
  std::variant<std::nullptr_t, bool, double, std::string, array, object> data;

  friend bool operator==(const value& a, const value& b) = default;
};

struct member {
  std::string name;
  value content;

  friend bool operator==(const member& a, const member& b) = default;
};

// The member named `name`, or null.
[[nodiscard]] const value* find_member(const object& members, std::string_view name);

// Limits that keep a hostile message cheap to refuse.
inline constexpr std::size_t max_text_bytes = 1 << 20;
inline constexpr std::size_t max_depth = 64;

struct read_result {
  std::optional<value> parsed;  // set on success
  std::string_view error;       // why it failed, e.g. "unterminated-string"; empty on success
};

// Reads exactly one JSON text (surrounding white space allowed). Strict: no comments, no
// trailing commas, no leading zeros, no lone surrogates, valid UTF-8 only, no duplicate member
// names, finite numbers only, at most max_depth nested arrays and objects.
[[nodiscard]] read_result read(std::string_view text);

// Appends `text` as a JSON string; invalid UTF-8 is replaced by U+FFFD so the output is always
// valid JSON.
void append_string(std::string& out, std::string_view text);
// Appends the value's JSON text: no white space, numbers in their shortest round-trip form.
void append_value(std::string& out, const value& v);
[[nodiscard]] std::string write(const value& v);

}  // namespace qelto::policy::json
