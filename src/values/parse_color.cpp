/*
 * Reads a colour text as one hexadecimal number and splits its low 24 bits into red, green and
 * blue. A text that does not parse takes the value of white instead of reporting an error.
 */
#include "src/values/parse_color.hpp"

#include <cstdint>
#include <optional>

#include "src/text/ascii.hpp"

namespace qelto::values {
namespace {

constexpr std::uint32_t white = 0xFFFFFF;

// An unsigned 32-bit number in base 16, with one optional leading "+".
std::optional<std::uint32_t> parse_hex_u32(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = text::hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so value * 16 + 15 cannot overflow 64 bits; leading zeros may be
    // of any number.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

platform::rgba_colour parse_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Short forms are not expanded: "#FFF" is 0x000FFF, so red 0, green 15, blue 255.
  const std::uint32_t value = parse_hex_u32(text).value_or(white);
  return platform::rgba_colour{
      .red = static_cast<std::uint8_t>((value >> 16) & 0xFF),
      .green = static_cast<std::uint8_t>((value >> 8) & 0xFF),
      .blue = static_cast<std::uint8_t>(value & 0xFF),
      .alpha = 255,
  };
}

}  // namespace qelto::values
