// UTF-8 (RFC 3629) steps shared by the shell's text handling: validation, code point encoding and
// the Encoding Standard's lossy decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelto::text {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the front of `text` (Unicode, Table 3-7: no
// overlongs, no surrogates, nothing above U+10FFFF), or 0 when it is ill-formed or empty.
[[nodiscard]] inline std::size_t well_formed_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  if (text.size() <= needed) return 0;
  for (std::size_t k = 1; k <= needed; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if (next < lower || next > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

// Whether `text` is well-formed UTF-8 throughout.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Appends `code_point` (a Unicode scalar value) in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Encoding Standard, "UTF-8 decode without BOM", re-encoded as UTF-8: each maximal ill-formed
// subsequence becomes one U+FFFD, a BOM stays. Valid input comes back unchanged.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// The same decoding in place; `text` is left as it is (and no memory is taken) when valid.
void replace_invalid_utf8(std::string& text);

}  // namespace qelto::text
