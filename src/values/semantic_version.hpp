// Semantic Versioning 2.0.0 (https://semver.org): the program's version, kept parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qelto::values {

struct semantic_version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // the text after "-", without it; empty when there is none
  std::string build_metadata;  // the text after "+", without it; empty when there is none

  friend bool operator==(const semantic_version&, const semantic_version&) = default;
};

// Why a text is not a semantic version, e.g. "minor version has a leading zero".
struct semantic_version_error {
  std::string reason;
};

using semantic_version_result = std::variant<semantic_version, semantic_version_error>;

// Parses the whole of `text` by the SemVer 2.0.0 grammar. Numbers that do not fit in 64 bits
// are refused.
[[nodiscard]] semantic_version_result parse_semantic_version(std::string_view text);

}  // namespace qelto::values
