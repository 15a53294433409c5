/*
 * Decodes percent-escapes in a single left-to-right pass, appending to the caller's string or to a
 * new one.
 */
#include "src/text/percent_decode.hpp"

#include "src/text/ascii.hpp"

namespace qelto::text {

void append_percent_decoded(std::string& out, std::string_view input) {
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_digit_value(input[i + 1]) >= 0 &&
        hex_digit_value(input[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2])));
      // With the loop's ++i this passes all three bytes, so decoded output is never rescanned:
      // "%2541" gives "%41".
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  // Decoding never lengthens the text, so this capacity suffices.
  out.reserve(input.size());
  append_percent_decoded(out, input);
  return out;
}

}  // namespace qelto::text
