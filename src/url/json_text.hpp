// JSON text (RFC 8259) as the URL tests and `qelto-inspect url` need it: a reader for whole
// documents and a string writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelto::json {

struct value {
  enum class kind { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8; a lone surrogate escape becomes U+FFFD
  std::vector<value> items;
  // An object's members, in order: member_names[i] names member_values[i].
  std::vector<std::string> member_names;
  std::vector<value> member_values;

  // The member named `key` of an object, or null.
  [[nodiscard]] const value* find(std::string_view key) const;
  [[nodiscard]] bool is_string() const { return type == kind::string; }
  [[nodiscard]] bool is_null() const { return type == kind::null; }
};

// Reads one JSON document (surrounding white space allowed). On failure returns nullopt and,
// when `error` is given, says where and why.
[[nodiscard]] std::optional<value> parse(std::string_view text, std::string* error = nullptr);

// Appends `text` (UTF-8) as a JSON string literal with its quotes. Ill-formed UTF-8 bytes are
// written as U+FFFD so the output is always valid JSON.
void append_string(std::string& output, std::string_view text);

}  // namespace qelto::json
