// OPTIMIZATION: scanning helpers for the parser's hot loops, sixteen bytes a step with SSE2 where
// the target has it (every x86-64 target), one byte a step otherwise. Each gives exactly the
// result of its plain loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "src/text/ascii.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelto::url {

#if defined(__SSE2__)
namespace detail {
// The `count` (0 to 16) bytes at `data`, zero-padded to sixteen.
inline __m128i load_partial(const char* data, std::size_t count) {
  alignas(16) char padded[16] = {};
  std::memcpy(padded, data, count);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
}
}  // namespace detail
#endif

// The index of the first byte of input[from, size) that is one of `stops`, or input.size().
template <char... stops>
[[nodiscard]] inline std::size_t find_first_of_bytes(std::string_view input, std::size_t from) {
  const char* data = input.data();
  const std::size_t size = input.size();
#if defined(__SSE2__)
  const auto stop_mask = [](__m128i chunk) {
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  // Thirty-two bytes a step while they last, so that long runs pay one branch per two chunks.
  while (from + 32 <= size) {
    const unsigned mask =
        stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from))) |
        stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 16))) << 16;
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
    from += 32;
  }
  if (from + 16 <= size) {
    const unsigned mask = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from)));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
    from += 16;
  }
  if (from < size) {
    // The last few bytes: the input's last sixteen when it has that many (the lanes before
    // `from` are shifted out), else a zero-padded copy (no stop byte is NUL).
    const std::size_t start = size >= 16 ? size - 16 : from;
    const __m128i chunk = size >= 16
                              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start))
                              : detail::load_partial(data + from, size - from);
    const unsigned mask = stop_mask(chunk) >> (from - start);
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return size;
#else
  while (from < size && ((data[from] != stops) && ...)) ++from;
  return from;
#endif
}

// Whether `text` holds an ASCII tab or newline (U+0009, U+000A, U+000D).
[[nodiscard]] inline bool contains_tab_or_newline(std::string_view text) {
  return find_first_of_bytes<'\t', '\n', '\r'>(text, 0) != text.size();
}

// What lower_ascii_domain found.
enum class ascii_domain_scan { ascii, non_ascii, forbidden };

namespace detail {

constexpr std::array<unsigned char, 256> make_domain_byte_table() {
  // Bit 0: a forbidden domain code point (URL Standard: a forbidden host code point, a C0
  // control, U+0025 (%), or U+007F DELETE). Bit 1: not ASCII.
  std::array<unsigned char, 256> table{};
  for (int c = 0; c <= 0x20; ++c) table[c] = 1;
  for (const char c : std::string_view("#%/:<>?@[\\]^|")) table[static_cast<unsigned char>(c)] = 1;
  table[0x7F] = 1;
  for (int c = 0x80; c < 256; ++c) table[c] = 2;
  return table;
}
inline constexpr std::array<unsigned char, 256> domain_byte_table = make_domain_byte_table();

constexpr std::array<char, 256> make_ascii_lowercase_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = text::ascii_lowercase(static_cast<char>(c));
  return table;
}
inline constexpr std::array<char, 256> ascii_lowercase_table = make_ascii_lowercase_table();

}  // namespace detail

// ASCII-lowercases `domain` into `out` (domain.size() bytes; it may be domain's own bytes) when
// it is all ASCII; reports a non-ASCII byte (out is then unspecified) or a forbidden domain
// code point.
[[nodiscard]] inline ascii_domain_scan lower_ascii_domain(std::string_view domain, char* out) {
  const auto* data = reinterpret_cast<const unsigned char*>(domain.data());
  unsigned found = 0;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const unsigned char c = data[i];
    found |= detail::domain_byte_table[c];
    out[i] = detail::ascii_lowercase_table[c];
  }
  if (found & 2) return ascii_domain_scan::non_ascii;
  return found != 0 ? ascii_domain_scan::forbidden : ascii_domain_scan::ascii;
}

}  // namespace qelto::url
