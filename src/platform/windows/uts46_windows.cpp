// Domain to ASCII for the URL parser over the system's ICU (icu.dll, Windows 10 1903 and later),
// loaded at run time. Without it (older systems, Wine) every non-ASCII domain fails to parse.
#include <windows.h>

#include <cstdint>

#include "src/platform/windows/run_time_function.hpp"
#include "src/url/domain_to_ascii_backend.hpp"

namespace qelto::url {
namespace {

// The parts of ICU's C API used here (unicode/uidna.h, unicode/utypes.h), declared by hand
// because the system ICU ships no headers.
struct UIDNA;
using UErrorCode = int;
struct UIDNAInfo {
  std::int16_t size;
  std::int8_t isTransitionalDifferent;
  std::int8_t reservedB3;
  std::uint32_t errors;
  std::int16_t reservedS1;
  std::int16_t reservedS2;
};
constexpr std::uint32_t UIDNA_USE_STD3_RULES = 2;
constexpr std::uint32_t UIDNA_CHECK_BIDI = 4;
constexpr std::uint32_t UIDNA_CHECK_CONTEXTJ = 8;
constexpr std::uint32_t UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10;
// UTS #46 errors that the URL Standard ignores when CheckHyphens or VerifyDnsLength is off.
constexpr std::uint32_t UIDNA_ERROR_EMPTY_LABEL = 1;
constexpr std::uint32_t UIDNA_ERROR_LABEL_TOO_LONG = 2;
constexpr std::uint32_t UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4;
constexpr std::uint32_t UIDNA_ERROR_LEADING_HYPHEN = 8;
constexpr std::uint32_t UIDNA_ERROR_TRAILING_HYPHEN = 0x10;
constexpr std::uint32_t UIDNA_ERROR_HYPHEN_3_4 = 0x20;

using open_fn = UIDNA* __cdecl(std::uint32_t options, UErrorCode* error);
using to_ascii_fn = std::int32_t __cdecl(const UIDNA*, const char* name, std::int32_t length,
                                         char* dest, std::int32_t capacity, UIDNAInfo* info,
                                         UErrorCode* error);

const UIDNA* open_uts46(bool use_std3_rules) {
  static auto* const open =
      platform::windows::run_time_function<open_fn>(L"icu.dll", "uidna_openUTS46");
  if (open == nullptr) return nullptr;
  UErrorCode error = 0;
  const UIDNA* made = open(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI |
                               UIDNA_CHECK_CONTEXTJ | (use_std3_rules ? UIDNA_USE_STD3_RULES : 0),
                           &error);
  return error > 0 ? nullptr : made;
}

// Both forms are opened once and live for the life of the process.
const UIDNA* uts46(bool be_strict) {
  static const UIDNA* const lenient = open_uts46(false);
  static const UIDNA* const strict = open_uts46(true);
  return be_strict ? strict : lenient;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain_utf8, bool be_strict) {
  static auto* const to_ascii =
      platform::windows::run_time_function<to_ascii_fn>(L"icu.dll", "uidna_nameToASCII_UTF8");
  const UIDNA* idna = uts46(be_strict);
  if (to_ascii == nullptr || idna == nullptr) return std::nullopt;
  if (domain_utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;

  std::string result(domain_utf8.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info{};
    info.size = sizeof(info);
    UErrorCode error = 0;
    const std::int32_t length =
        to_ascii(idna, domain_utf8.data(), static_cast<std::int32_t>(domain_utf8.size()),
                 result.data(), static_cast<std::int32_t>(result.size()), &info, &error);
    constexpr UErrorCode buffer_overflow = 15;  // U_BUFFER_OVERFLOW_ERROR
    if (error == buffer_overflow && attempt == 0) {
      result.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (error > 0) return std::nullopt;
    std::uint32_t errors = info.errors;
    if (!be_strict) {
      errors &= ~(UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                  UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
    }
    if (errors != 0) return std::nullopt;
    result.resize(static_cast<std::size_t>(length));
    return result;
  }
  return std::nullopt;
}

}  // namespace qelto::url
