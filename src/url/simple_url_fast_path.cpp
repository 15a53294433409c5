#include "src/url/simple_url_fast_path.hpp"

#include <cstddef>

#include "src/text/ascii.hpp"
#include "src/url/host.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelto::url {

namespace {

using text::has_ascii_upper_alpha;
using text::is_ascii_digit;

// The special schemes this path takes (file is not one of them), with their default ports.
struct fast_scheme {
  std::string_view name;
  std::int32_t default_port;
};
constexpr fast_scheme fast_schemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21},
};

// Scans input[from, size) for the first byte that is a C0 control, space, a byte from 0x7F up,
// or one of `stops`, and returns its index, or size. With `track_upper`, sets `saw_upper` when an
// ASCII upper alpha comes before it.
template <bool track_upper, char... stops>
std::size_t find_control_or_stop(std::string_view input, std::size_t from, bool& saw_upper) {
  const char* data = input.data();
  const std::size_t size = input.size();
#if defined(__SSE2__)
  while (from < size) {
    // The next sixteen bytes; near the end, the input's last sixteen with the lanes before
    // `from` shifted out, or (for a short input) a copy padded with "a", which is neither.
    __m128i chunk;
    unsigned shift = 0;
    if (from + 16 <= size) {
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    } else if (size >= 16) {
      shift = static_cast<unsigned>(from - (size - 16));
      chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    } else {
      alignas(16) char padded[16];
      for (std::size_t i = 0; i < 16; ++i) padded[i] = from + i < size ? data[from + i] : 'a';
      chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
    }
    // As signed bytes, those below 0x21 are the C0 controls, space and every byte from 0x80 up.
    __m128i hits = _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x21)),
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x7F)));
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(stops)))), ...);
    const unsigned hit_bits = static_cast<unsigned>(_mm_movemask_epi8(hits)) >> shift;
    unsigned upper_bits = 0;
    if constexpr (track_upper) {
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('A' - 1)),
                                          _mm_cmplt_epi8(chunk, _mm_set1_epi8('Z' + 1)));
      upper_bits = static_cast<unsigned>(_mm_movemask_epi8(upper)) >> shift;
    }
    if (hit_bits != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(hit_bits));
      if ((upper_bits & ((1U << at) - 1)) != 0) saw_upper = true;
      return from + at;
    }
    if (upper_bits != 0) saw_upper = true;
    from += 16 - shift;
  }
  return size;
#else
  for (; from < size; ++from) {
    const char c = data[from];
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
        ((c == stops) || ...)) {
      return from;
    }
    if (track_upper && text::is_ascii_upper_alpha(c)) saw_upper = true;
  }
  return size;
#endif
}

// In the host: the bytes that end it, and the forbidden domain code points that a control,
// space or non-ASCII byte does not already cover (the full parser reports those, and takes
// non-ASCII domains).
std::size_t find_host_end(std::string_view input, std::size_t from, bool& saw_upper) {
  return find_control_or_stop<true, '@', '/', '?', '#', '\\', ':', '[', ']', '%', '<', '>', '^',
                              '|'>(input, from, saw_upper);
}

// After the authority: "?" and "#" (where the query and the fragment start), "." and "%" (a dot
// segment may start there), "\" (a special URL reads it as "/"), and the bytes that the path,
// special-query or fragment percent-encode set holds beyond controls, space and non-ASCII.
std::size_t find_rest_stop(std::string_view input, std::size_t from) {
  bool unused = false;
  return find_control_or_stop<false, '?', '#', '.', '%', '\\', '"', '<', '>', '^', '`', '{', '}',
                              '\''>(input, from, unused);
}

}  // namespace

std::optional<simple_url> scan_simple_url(std::string_view input) {
  const std::size_t size = input.size();
  // NOTE: the url keeps 32-bit offsets; longer inputs go to the full parser, which refuses an
  // href of 4 GiB or more.
  if (size > 0xFFFF0000u) return std::nullopt;
  simple_url found;
  // Scheme start and scheme states: an ASCII alpha, scheme code points, ":", here one of the
  // special schemes above in any case. (So the input starts with no C0 control or space; the
  // rest of it holds none, nor a tab or newline, or this path declines below.)
  const fast_scheme* scheme = nullptr;
  for (const fast_scheme& candidate : fast_schemes) {
    if (input.size() > candidate.name.size() && input[candidate.name.size()] == ':' &&
        text::starts_with_ignoring_ascii_case(input, candidate.name)) {
      scheme = &candidate;
      break;
    }
  }
  if (scheme == nullptr) return std::nullopt;
  const std::size_t scheme_end = scheme->name.size();
  if (input.substr(scheme_end, 3) != "://") return std::nullopt;
  found.scheme_end = static_cast<std::uint32_t>(scheme_end);
  found.lower_case = !has_ascii_upper_alpha(input.substr(0, scheme_end));

  // Special authority slashes state with exactly "//", then the authority and host states: a
  // non-empty domain up to ":", "/", "?", "#" or the end; no credentials ("@"), no "\" and no
  // IPv6 address ("[").
  const std::size_t host_start = scheme_end + 3;
  bool host_upper = false;
  const std::size_t host_end = find_host_end(input, host_start, host_upper);
  if (host_end == host_start) return std::nullopt;
  if (host_end < size && input[host_end] != ':' && input[host_end] != '/' &&
      input[host_end] != '?' && input[host_end] != '#') {
    return std::nullopt;
  }
  // Host parser, for an ASCII domain without forbidden domain code points: domain to ASCII
  // lower-cases it; the result must not end in a number (an IPv4 address). The ends-in-a-number
  // checker gives the same answer before lower-casing: it reads hex digits and "0x" in either
  // case.
  if (host_upper) found.lower_case = false;
  if (ends_in_a_number(input.substr(host_start, host_end - host_start))) return std::nullopt;
  found.host_start = static_cast<std::uint32_t>(host_start);
  found.host_end = static_cast<std::uint32_t>(host_end);
  const std::int32_t default_port = scheme->default_port;

  // Port state: one to five ASCII digits, at most 65535, then "/", "?", "#" or the end.
  std::size_t rest_start = host_end;
  if (rest_start < size && input[rest_start] == ':') {
    const std::size_t digits_start = rest_start + 1;
    std::size_t digits_end = digits_start;
    std::int32_t value = 0;
    while (digits_end < size && digits_end - digits_start < 6 &&
           is_ascii_digit(input[digits_end])) {
      value = value * 10 + (input[digits_end] - '0');
      ++digits_end;
    }
    if (digits_end == digits_start || digits_end - digits_start > 5 || value > 65535) {
      return std::nullopt;
    }
    if (digits_end < size && input[digits_end] != '/' && input[digits_end] != '?' &&
        input[digits_end] != '#') {
      return std::nullopt;
    }
    found.port = value == default_port ? -1 : value;
    rest_start = digits_end;
  }
  found.rest_start = static_cast<std::uint32_t>(rest_start);
  found.path_missing = rest_start == size || input[rest_start] != '/';

  // Path start, path, query and fragment states: the path runs to "?" or "#", the query to "#".
  // Each is copied as it stands when it has no byte to percent-encode and the path no segment
  // that could be a single-dot or double-dot URL path segment ("." or "%2e" first) and no "\".
  // (This path also declines some inputs that the full parser would copy as they are, such as
  // a "\" or "'" in a fragment.)
  std::size_t query_start = std::string_view::npos;
  std::size_t fragment_start = size;
  for (std::size_t i = find_rest_stop(input, rest_start); i < size;
       i = find_rest_stop(input, i + 1)) {
    const char c = input[i];
    if (c == '#') {
      fragment_start = i;
      break;  // the fragment's other stops are its percent-encode set's bytes: checked below
    }
    if (c == '?') {
      if (query_start == std::string_view::npos) query_start = i;
      continue;
    }
    if (c == '.' || c == '%') {
      const bool in_path = query_start == std::string_view::npos;
      if (in_path && input[i - 1] == '/' && (c == '.' || (i + 1 < size && input[i + 1] == '2'))) {
        return std::nullopt;
      }
      continue;
    }
    return std::nullopt;
  }
  for (std::size_t i = fragment_start < size ? find_rest_stop(input, fragment_start + 1) : size;
       i < size; i = find_rest_stop(input, i + 1)) {
    const char c = input[i];
    if (c != '?' && c != '#' && c != '.' && c != '%') return std::nullopt;
  }
  found.fragment_start = static_cast<std::uint32_t>(fragment_start);
  found.query_start = static_cast<std::uint32_t>(
      query_start == std::string_view::npos ? fragment_start : query_start);
  return found;
}

}  // namespace qelto::url
