// URL Standard, "Percent-encoded bytes": the percent-encode sets as constexpr tables, and the
// byte-wise encoder the parser appends with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelto::url {

// One bit per byte value: whether the byte is percent-encoded. The parser works on UTF-8 bytes,
// so "code points greater than U+007E" become every byte from 0x7F up (U+007F is a C0 control
// percent-encode set member too): UTF-8 percent-encoding a code point encodes each of its bytes.
using percent_encode_set = std::array<bool, 256>;

namespace detail {

constexpr percent_encode_set with(percent_encode_set set, std::string_view extra) {
  for (const char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr percent_encode_set make_c0_control_set() {
  percent_encode_set set{};
  for (int b = 0; b < 256; ++b) set[b] = b <= 0x1F || b > 0x7E;
  return set;
}

}  // namespace detail

// "The C0 control percent-encode set are the C0 controls and all code points greater than
// U+007E (~)."
inline constexpr percent_encode_set c0_control_percent_encode_set = detail::make_c0_control_set();
// "... the C0 control percent-encode set and U+0020 SPACE, U+0022 ("), U+003C (<), U+003E (>),
// and U+0060 (`)."
inline constexpr percent_encode_set fragment_percent_encode_set =
    detail::with(c0_control_percent_encode_set, " \"<>`");
// "... the C0 control percent-encode set and U+0020 SPACE, U+0022 ("), U+0023 (#), U+003C (<),
// and U+003E (>)."
inline constexpr percent_encode_set query_percent_encode_set =
    detail::with(c0_control_percent_encode_set, " \"#<>");
// "... the query percent-encode set and U+0027 (')."
inline constexpr percent_encode_set special_query_percent_encode_set =
    detail::with(query_percent_encode_set, "'");
// "... the query percent-encode set and U+003F (?), U+005E (^), U+0060 (`), U+007B ({), and
// U+007D (})."
inline constexpr percent_encode_set path_percent_encode_set =
    detail::with(query_percent_encode_set, "?^`{}");
// "... the path percent-encode set and U+002F (/), U+003A (:), U+003B (;), U+003D (=),
// U+0040 (@), U+005B ([) to U+005E (^), inclusive, and U+007C (|)."
inline constexpr percent_encode_set userinfo_percent_encode_set =
    detail::with(path_percent_encode_set, "/:;=@[\\]^|");

inline constexpr std::string_view upper_hex_digits = "0123456789ABCDEF";

// URL Standard, "percent-encode a byte": "%" followed by two upper-case hex digits.
inline void append_percent_encoded_byte(std::string& output, unsigned char byte) {
  const char encoded[3] = {'%', upper_hex_digits[byte >> 4], upper_hex_digits[byte & 0xF]};
  output.append(encoded, 3);
}

// URL Standard, "UTF-8 percent-encode" applied to each code point of a UTF-8 string.
inline void append_utf8_percent_encoded(std::string& output, std::string_view input,
                                        const percent_encode_set& set) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t size = input.size();
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // OPTIMIZATION: step over eight bytes at a time while none of them is in the set.
    while (i + 8 <= size && set[bytes[i]] + set[bytes[i + 1]] + set[bytes[i + 2]] +
                                    set[bytes[i + 3]] + set[bytes[i + 4]] + set[bytes[i + 5]] +
                                    set[bytes[i + 6]] + set[bytes[i + 7]] ==
                                0) {
      i += 8;
    }
    if (i == size) break;
    const unsigned char byte = bytes[i];
    if (!set[byte]) continue;
    // OPTIMIZATION: copy runs of bytes that stay as they are in one append.
    output.append(input.data() + run_start, i - run_start);
    append_percent_encoded_byte(output, byte);
    run_start = i + 1;
  }
  output.append(input.data() + run_start, input.size() - run_start);
}

}  // namespace qelto::url
