// URL Standard, "percent-decode": each "%" followed by two hexadecimal digits becomes that byte;
// every other byte, a lone "%" included, is kept.
#pragma once

#include <string>
#include <string_view>

namespace qelto::text {

// The value of an ASCII hexadecimal digit, or -1.
[[nodiscard]] inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the percent-decoded `input` to `out`.
void append_percent_decoded(std::string& out, std::string_view input);

[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace qelto::text
