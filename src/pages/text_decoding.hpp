// Byte-level text steps of the page request: percent-decoding (URL Standard) and UTF-8 decoding
// with replacement (Encoding Standard).
#pragma once

#include <string>
#include <string_view>

namespace qelto::pages {

// URL Standard, "percent-decode": each "%" followed by two hexadecimal digits becomes that
// byte; every other byte, a lone "%" included, is kept.
[[nodiscard]] std::string percent_decode(std::string_view input);

// Whether `input` is well-formed UTF-8 (Unicode, Table 3-7).
[[nodiscard]] bool is_valid_utf8(std::string_view input);

// Encoding Standard, "UTF-8 decode without BOM", re-encoded as UTF-8: each maximal ill-formed
// subsequence becomes U+FFFD. Valid input comes back unchanged.
[[nodiscard]] std::string utf8_replace_invalid(std::string_view input);

}  // namespace qelto::pages
