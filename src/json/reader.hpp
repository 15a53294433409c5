// A strict JSON (RFC 8259) reader for whole documents.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/json/value.hpp"

namespace qelto::json {

// Limits that keep a hostile text cheap to refuse.
inline constexpr std::size_t max_text_bytes = 1 << 20;
inline constexpr std::size_t max_depth = 64;

// What a "\uD800"-style escape that is not half of a surrogate pair becomes.
enum class lone_surrogate_escapes {
  refuse,   // the text is refused ("lone-surrogate")
  replace,  // U+FFFD, as a JavaScript string becomes on its way to a scalar value string
};

struct read_options {
  lone_surrogate_escapes lone_surrogates = lone_surrogate_escapes::refuse;
};

struct read_result {
  std::optional<value> parsed;  // set on success
  std::string_view error;       // why it failed, e.g. "unterminated-string"; empty on success
  std::size_t offset = 0;       // the byte offset where reading stopped on failure
};

// Reads exactly one JSON text (surrounding white space allowed). Strict: no comments, no
// trailing commas, no leading zeros, valid UTF-8 only, no duplicate member names, finite numbers
// only, at most max_depth nested arrays and objects, at most max_text_bytes.
[[nodiscard]] read_result read(std::string_view text, read_options options = {});

}  // namespace qelto::json
