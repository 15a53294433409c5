// URL Standard, "percent-decode": each "%" followed by two hexadecimal digits becomes that byte;
// every other byte, a lone "%" included, is kept.
#pragma once

#include <string>
#include <string_view>

namespace qelto::text {

// Appends the percent-decoded `input` to `out`.
void append_percent_decoded(std::string& out, std::string_view input);

[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace qelto::text
