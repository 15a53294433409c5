// URL Standard, "domain to ASCII".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/url/url.hpp"

namespace qelto::url {

// URL Standard, "domain to ASCII" (domain, beStrict): replaces `result` with the ASCII domain
// and returns nullopt, or returns the failure. `domain` is UTF-8.
[[nodiscard]] std::optional<failure> domain_to_ascii(std::string_view domain, bool be_strict,
                                                     std::string& result);

// URL Standard, "forbidden host code point" and "forbidden domain code point", for ASCII bytes
// (no code point above U+007F is forbidden).
[[nodiscard]] bool is_forbidden_host_code_point(unsigned char c);
[[nodiscard]] bool is_forbidden_domain_code_point(unsigned char c);

// Whether every byte of `text` is ASCII.
[[nodiscard]] bool is_ascii(std::string_view text);

}  // namespace qelto::url
