// The byte-level text steps of the page request, from the shared text library: percent-decoding
// (URL Standard) and UTF-8 decoding with replacement (Encoding Standard).
#pragma once

#include <string>
#include <string_view>

#include "src/text/percent_decode.hpp"
#include "src/text/utf8.hpp"

namespace qelto::pages {

// URL Standard, "percent-decode": each "%" followed by two hexadecimal digits becomes that
// byte; every other byte, a lone "%" included, is kept.
using text::percent_decode;

// Whether `input` is well-formed UTF-8 (Unicode, Table 3-7).
using text::is_valid_utf8;

// Encoding Standard, "UTF-8 decode without BOM", re-encoded as UTF-8: each maximal ill-formed
// subsequence becomes U+FFFD. Valid input comes back unchanged.
[[nodiscard]] inline std::string utf8_replace_invalid(std::string_view input) {
  return text::decode_utf8_lossy(input);
}

}  // namespace qelto::pages
