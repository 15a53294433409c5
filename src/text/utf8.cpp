#include "src/text/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace qelto::text {
namespace {

// How many bytes at the front of `text` are well-formed UTF-8.
std::size_t valid_prefix_length(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // OPTIMIZATION: eight ASCII bytes at a time.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = well_formed_length(std::string_view(text.data() + i, n - i));
    if (length == 0) return i;
    i += length;
  }
  return n;
}

// The length of the maximal subpart of an ill-formed sequence at the front of `text` (the bytes
// the Encoding Standard's decoder consumes before it reports the error): a lead byte and the
// continuation bytes valid after it; a byte that breaks the sequence is not part of it.
std::size_t maximal_subpart_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t needed = lead >= 0xC2 && lead <= 0xDF   ? 1
                       : lead >= 0xE0 && lead <= 0xEF ? 2
                       : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                      : 0;
  unsigned char lower = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char upper = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  std::size_t i = 1;
  while (needed > 0 && i < text.size()) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < lower || next > upper) break;
    ++i;
    --needed;
    lower = 0x80;
    upper = 0xBF;
  }
  return i;
}

// Appends `bytes`, whose first `valid` bytes are well-formed, with each ill-formed subsequence
// replaced.
void append_repaired(std::string& out, std::string_view bytes, std::size_t valid) {
  out.append(bytes.substr(0, valid));
  std::size_t i = valid;
  while (i < bytes.size()) {
    const std::size_t length = well_formed_length(bytes.substr(i));
    if (length > 0) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    out.append(replacement_character);
    i += maximal_subpart_length(bytes.substr(i));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  return valid_prefix_length(text) == text.size();
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  const std::size_t valid = valid_prefix_length(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  append_repaired(out, bytes, valid);
  return out;
}

void replace_invalid_utf8(std::string& text) {
  const std::size_t valid = valid_prefix_length(text);
  if (valid == text.size()) return;
  std::string repaired;
  repaired.reserve(text.size() + 8);
  append_repaired(repaired, text, valid);
  text = std::move(repaired);
}

}  // namespace qelto::text
