#include "src/url/domain_to_ascii.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "src/url/byte_scan.hpp"
#include "src/url/domain_to_ascii_backend.hpp"

namespace qelto::url {

namespace {

constexpr std::array<bool, 256> make_forbidden_host_table() {
  std::array<bool, 256> table{};
  // "U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR, U+0020 SPACE, U+0023 (#), U+002F (/),
  // U+003A (:), U+003C (<), U+003E (>), U+003F (?), U+0040 (@), U+005B ([), U+005C (\),
  // U+005D (]), U+005E (^), or U+007C (|)."
  for (const char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

constexpr std::array<bool, 256> make_forbidden_domain_table() {
  // "a forbidden host code point, a C0 control, U+0025 (%), or U+007F DELETE."
  std::array<bool, 256> table = make_forbidden_host_table();
  for (int c = 0; c <= 0x1F; ++c) table[c] = true;
  table['%'] = true;
  table[0x7F] = true;
  return table;
}

constexpr std::array<bool, 256> forbidden_host_table = make_forbidden_host_table();
constexpr std::array<bool, 256> forbidden_domain_table = make_forbidden_domain_table();

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  return forbidden_host_table[c];
}

bool is_ascii(std::string_view text) {
  // OPTIMIZATION: eight bytes at a time.
  std::size_t i = 0;
  std::uint64_t high_bits = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    high_bits |= chunk;
  }
  for (; i < text.size(); ++i) high_bits |= static_cast<unsigned char>(text[i]);
  return (high_bits & 0x8080808080808080ULL) == 0;
}
bool is_forbidden_domain_code_point(unsigned char c) {
  return forbidden_domain_table[c];
}

// URL Standard, "domain to ASCII".
std::optional<failure> domain_to_ascii(std::string_view domain, bool be_strict,
                                       std::string& result) {
  result.clear();
  // 1. Let result be the result of running UTS #46's ToASCII with domain_name set to domain,
  //    CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength set to beStrict, CheckBidi and
  //    CheckJoiners set to true, Transitional_Processing and IgnoreInvalidPunycode false.
  // NOTE: When beStrict is false, an ASCII domain is only ASCII-lowercased: its labels, "xn--"
  // ones included, are not validated (the WPT data's "Domain is ASCII, but a label is invalid
  // IDNA" and toascii.json's "xn--a" cases). ToASCII runs only for non-ASCII domains, so the
  // common case needs neither ICU nor an allocation.
  if (!be_strict) {
    // OPTIMIZATION: lower-case and run step 3's checks (below) in the same pass.
    result.resize(domain.size());
    const ascii_domain_scan scan = lower_ascii_domain(domain, result.data());
    if (scan != ascii_domain_scan::non_ascii) {
      if (result.empty()) return failure{"domain-to-ASCII"};
      if (scan == ascii_domain_scan::forbidden) return failure{"domain-invalid-code-point"};
      return std::nullopt;
    }
  }
  std::optional<std::string> ascii = uts46_to_ascii(domain, be_strict);
  // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
  if (!ascii) return failure{"domain-to-ASCII"};
  result = std::move(*ascii);
  // 3. If beStrict is false:
  if (!be_strict) {
    // 3.1. If result is the empty string, domain-to-ASCII validation error, return failure.
    if (result.empty()) return failure{"domain-to-ASCII"};
    // 3.2. If result contains a forbidden domain code point, domain-invalid-code-point
    //      validation error, return failure.
    for (const char c : result) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
        return failure{"domain-invalid-code-point"};
      }
    }
  }
  // 4. Assert: result is not the empty string and does not contain a forbidden domain code
  //    point. 5. Return result.
  return std::nullopt;
}

}  // namespace qelto::url
