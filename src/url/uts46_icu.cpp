// The UTS #46 backend over ICU (libicu, uidna.h), for the Linux build.
#include <unicode/uidna.h>

#include <memory>

#include "src/url/domain_to_ascii_backend.hpp"

namespace qelto::url {

namespace {

struct uts46_closer {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using uts46_handle = std::unique_ptr<UIDNA, uts46_closer>;

// Nontransitional processing with CheckBidi and CheckJoiners; UseSTD3ASCIIRules on request.
// ICU always applies CheckHyphens and VerifyDnsLength; their errors are ignored below unless
// be_strict.
uts46_handle open_uts46(bool use_std3_rules) {
  UErrorCode status = U_ZERO_ERROR;
  const uint32_t options = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI |
                           UIDNA_CHECK_CONTEXTJ | (use_std3_rules ? UIDNA_USE_STD3_RULES : 0);
  uts46_handle idna(uidna_openUTS46(options, &status));
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// An ICU UTS #46 instance is immutable after opening and safe to share between threads.
const UIDNA* uts46_instance(bool be_strict) {
  static const uts46_handle lenient = open_uts46(false);
  static const uts46_handle strict = open_uts46(true);
  return be_strict ? strict.get() : lenient.get();
}

// The errors that CheckHyphens (off unless strict) and VerifyDnsLength (off unless strict)
// would record.
constexpr uint32_t hyphen_and_length_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain_utf8, bool be_strict) {
  const UIDNA* idna = uts46_instance(be_strict);
  if (idna == nullptr) return std::nullopt;
  if (domain_utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  const auto input_length = static_cast<int32_t>(domain_utf8.size());
  std::string output(domain_utf8.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain_utf8.data(), input_length, output.data(),
                               static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    uint32_t errors = info.errors;
    if (!be_strict) errors &= ~hyphen_and_length_errors;
    if (errors != 0) return std::nullopt;
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::nullopt;
}

}  // namespace qelto::url
