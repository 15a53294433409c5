// The one seam between the URL parser and a UTS #46 implementation.
//
// qelto_url_core declares this function and does not define it; a backend defines it:
// src/url/uts46_icu.cpp over ICU's uidna API (Linux, target qelto_url), or the Windows platform
// layer over the system's icu.dll loaded at run time. Link the backend after qelto_url_core
// (qelto_url is an INTERFACE target that lists the two in that order).
//
// The URL parser calls it only for domains that hold a non-ASCII code point; ASCII domains never
// reach it (the URL Standard lower-cases them itself), so a backend without ICU may simply fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelto::url {

// UTS #46 "ToASCII" (https://www.unicode.org/reports/tr46/#ToASCII) of `domain_utf8` (valid
// UTF-8) with the options the URL Standard's "domain to ASCII" sets:
//   CheckHyphens = be_strict, CheckBidi = true, CheckJoiners = true,
//   UseSTD3ASCIIRules = be_strict, Transitional_Processing = false,
//   VerifyDnsLength = be_strict, IgnoreInvalidPunycode = false.
// Returns the ASCII result, or nullopt when ToASCII records an error (or no UTS #46
// implementation is available). The URL Standard's own checks after ToASCII (empty result,
// forbidden domain code points) are the caller's.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain_utf8,
                                                        bool be_strict);

}  // namespace qelto::url
