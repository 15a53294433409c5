// JSON (RFC 8259) text out: strings and whole values.
#pragma once

#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace qelto::json {

// How control characters are written in a string: U+0000 to U+001F all as "\u00XX" (DEL as
// itself), or "\b", "\f", "\n", "\r", "\t" where they have those short forms and every other
// control, DEL included, as "\u00XX" so that each one is visible in a line of text.
enum class control_escapes { unicode, short_forms };

// Appends `text` as a JSON string with its quotes; invalid UTF-8 is replaced by U+FFFD so the
// output is always valid JSON.
void append_string(std::string& out, std::string_view text,
                   control_escapes controls = control_escapes::unicode);
// Appends the value's JSON text: no white space, numbers in their shortest round-trip form.
void append_value(std::string& out, const value& v);
[[nodiscard]] std::string write(const value& v);

}  // namespace qelto::json
