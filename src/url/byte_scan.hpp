// OPTIMIZATION: scanning helpers for the parser's hot loops, sixteen bytes a step with SSE2 where
// the target has it (every x86-64 target), one byte a step otherwise. Each gives exactly the
// result of its plain loop.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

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
  while (from + 16 <= size) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
  if (from < size) {
    // The last few bytes, zero-padded (no stop byte is NUL).
    const __m128i chunk = detail::load_partial(data + from, size - from);
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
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

// URL Standard "forbidden domain code point" for an ASCII byte: a C0 control, U+0020 SPACE,
// U+0023 (#), U+0025 (%), U+002F (/), U+003A (:), U+003C (<), U+003E (>), U+003F (?), U+0040 (@),
// U+005B ([), U+005C (\), U+005D (]), U+005E (^), U+007C (|), or U+007F DELETE.
[[nodiscard]] constexpr bool is_forbidden_domain_byte(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
         c == '|';
}

// ASCII-lowercases `domain` into `out` (domain.size() bytes) when it is all ASCII; reports a
// non-ASCII byte (out is then unspecified) or a forbidden domain code point.
[[nodiscard]] inline ascii_domain_scan lower_ascii_domain(std::string_view domain, char* out) {
  const char* data = domain.data();
  const std::size_t size = domain.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i upper_a = _mm_set1_epi8('A' - 1);
  const __m128i upper_z = _mm_set1_epi8('Z' + 1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i space_plus_one = _mm_set1_epi8(0x21);
  int forbidden_mask = 0;
  // Sixteen bytes a step; the last step takes the rest, zero-padded, and counts only its lanes.
  for (; i < size; i += 16) {
    const std::size_t count = size - i < 16 ? size - i : 16;
    const __m128i chunk = count == 16
                              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i))
                              : detail::load_partial(data + i, count);
    if (_mm_movemask_epi8(chunk) != 0) return ascii_domain_scan::non_ascii;
    // All bytes are below 0x80 here, so signed comparisons order them as unsigned ones.
    __m128i bad = _mm_cmplt_epi8(chunk, space_plus_one);
    for (const char c : {'\x7F', '#', '%', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|'}) {
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)));
    }
    const int lanes = count == 16 ? 0xFFFF : (1 << count) - 1;
    forbidden_mask |= _mm_movemask_epi8(bad) & lanes;
    const __m128i is_upper =
        _mm_and_si128(_mm_cmpgt_epi8(chunk, upper_a), _mm_cmplt_epi8(chunk, upper_z));
    const __m128i lowered = _mm_or_si128(chunk, _mm_and_si128(is_upper, case_bit));
    if (count == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lowered);
    } else {
      alignas(16) char tail[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), lowered);
      std::memcpy(out + i, tail, count);
    }
  }
  return forbidden_mask != 0 ? ascii_domain_scan::forbidden : ascii_domain_scan::ascii;
#else
  bool forbidden = false;
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) return ascii_domain_scan::non_ascii;
    forbidden |= is_forbidden_domain_byte(c);
    out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  }
  return forbidden ? ascii_domain_scan::forbidden : ascii_domain_scan::ascii;
#endif
}

}  // namespace qelto::url
