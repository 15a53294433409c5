/*
 * Decodes percent escapes and checks or repairs UTF-8, working on raw bytes. The validator and the
 * repairer apply the same lead-byte ranges and the same narrowed bounds for the second byte, so a
 * change to one must be made in the other. The repairer runs the validator first and rebuilds the
 * text only when that fails.
 */
#include "src/pages/text_decoding.hpp"

#include <cstdint>
#include <cstring>

namespace qelto::pages {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter "A". Output is not scanned again, so "%2541"
      // becomes "%41" and stays so.
      output.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      output.push_back(input[i]);
    }
  }
  return output;
}

bool is_valid_utf8(std::string_view input) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n) {
    // OPTIMIZATION: eight ASCII bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      // A set top bit in any of the eight bytes marks non-ASCII, whatever the machine's byte
      // order; the bytes are then taken one character at a time.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t lead = bytes[i];
    if (lead <= 0x7F) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0 a second byte below A0 would be an overlong form, and after ED one above 9F would
      // encode a surrogate (U+D800 to U+DFFF).
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // Likewise F0 needs at least 90 to exceed U+FFFF, and F4 at most 8F to stay within U+10FFFF.
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end of input and keeps the reads below in bounds.
    if (n - i < length) return false;
    if (bytes[i + 1] < lower || bytes[i + 1] > upper) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

std::string utf8_replace_invalid(std::string_view input) {
  if (is_valid_utf8(input)) return std::string(input);
  std::string output;
  output.reserve(input.size());
  // Encoding Standard, UTF-8 decoder: bytes seen and needed of the current sequence, and the
  // bounds of the next continuation byte.
  std::size_t sequence_start = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  std::uint8_t lower_boundary = 0x80;
  std::uint8_t upper_boundary = 0xBF;
  std::size_t i = 0;
  while (i < input.size()) {
    const auto byte = static_cast<std::uint8_t>(input[i]);
    if (bytes_needed == 0) {
      sequence_start = i;
      ++i;
      if (byte <= 0x7F) {
        output.push_back(static_cast<char>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
      } else {
        output.append(replacement_character);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The sequence so far is one error; this byte is read again as a fresh start.
      bytes_needed = bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      output.append(replacement_character);
      // The index has not moved, so no byte is lost: E2 82 41 yields one U+FFFD for the first two
      // bytes and then "A".
      continue;
    }
    // The narrowed bounds apply to the second byte only; later ones take the full 80 to BF range.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    ++bytes_seen;
    ++i;
    if (bytes_seen == bytes_needed) {
      output.append(input.substr(sequence_start, i - sequence_start));
      bytes_needed = bytes_seen = 0;
    }
  }
  // Input that ends inside a sequence gets a single U+FFFD, however many of its bytes were seen.
  if (bytes_needed != 0) output.append(replacement_character);
  return output;
}

}  // namespace qelto::pages
