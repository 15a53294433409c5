// A JSON (RFC 8259) value: null, boolean, number, string, array or object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qelto::json {

struct value;
struct member;
using array = std::vector<value>;
// Members in document order; the reader refuses duplicate names.
using object = std::vector<member>;

struct value {
  std::variant<std::nullptr_t, bool, double, std::string, array, object> data;

  // The content when it is a T, or null.
  template <typename T>
  [[nodiscard]] const T* get_if() const {
    return std::get_if<T>(&data);
  }
  [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
  [[nodiscard]] bool is_string() const { return std::holds_alternative<std::string>(data); }
  // The text of a string, the elements of an array; empty for every other kind.
  [[nodiscard]] const std::string& as_string() const;
  [[nodiscard]] const array& as_array() const;
  // The member named `name` of an object, or null (also when this is no object).
  [[nodiscard]] const value* find(std::string_view name) const;

  friend bool operator==(const value& a, const value& b) = default;
};

struct member {
  std::string name;
  value content;

  friend bool operator==(const member& a, const member& b) = default;
};

// The member named `name`, or null.
[[nodiscard]] const value* find_member(const object& members, std::string_view name);

}  // namespace qelto::json
