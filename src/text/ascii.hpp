// ASCII character classes and case rules, for texts whose syntax is ASCII (schemes, hosts, MIME
// types, extensions, colour texts). Bytes from 0x80 up belong to no class and keep their case.
#pragma once

#include <cstddef>
#include <string_view>

namespace qelto::text {

[[nodiscard]] constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_upper_alpha(char c) {
  return c >= 'A' && c <= 'Z';
}
[[nodiscard]] constexpr bool is_ascii_lower_alpha(char c) {
  return c >= 'a' && c <= 'z';
}
[[nodiscard]] constexpr bool is_ascii_alpha(char c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
[[nodiscard]] constexpr bool is_ascii_alphanumeric(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}

// The value of an ASCII hexadecimal digit, or -1.
[[nodiscard]] constexpr int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
[[nodiscard]] constexpr bool is_ascii_hex_digit(char c) {
  return hex_digit_value(c) >= 0;
}

[[nodiscard]] constexpr char ascii_lowercase(char c) {
  return is_ascii_upper_alpha(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr char ascii_uppercase(char c) {
  return is_ascii_lower_alpha(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] constexpr bool has_ascii_upper_alpha(std::string_view text) {
  for (const char c : text) {
    if (is_ascii_upper_alpha(c)) return true;
  }
  return false;
}

// Lowercases the ASCII upper alphas of `text` in place.
constexpr void ascii_lowercase_in_place(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) text[i] = ascii_lowercase(text[i]);
}

[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowercase(a[i]) != ascii_lowercase(b[i])) return false;
  }
  return true;
}

[[nodiscard]] constexpr bool starts_with_ignoring_ascii_case(std::string_view text,
                                                             std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace qelto::text
