// OPTIMIZATION: a fast path for the commonest absolute URLs: an http, https, ws, wss or ftp URL
// with "//", an ASCII domain, perhaps a port, and a path, query and fragment that the basic URL
// parser would copy as they are (no byte to percent-encode, no dot segment, no "\"). For those
// the href is the input with its scheme and host lower-cased, its port serialised and a "/" for
// a missing path. The scan decides and finds the components without writing anything; it never
// fails, it declines. The tests and the fuzzer check it against the full parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qelto::url {

// Where the components of an input that the fast path takes lie in that input.
struct simple_url {
  std::uint32_t scheme_end = 0;                // the ":"
  std::uint32_t host_start = 0, host_end = 0;  // after "//"; up to ":", "/", "?", "#" or the end
  std::uint32_t rest_start = 0;                // the path, query and fragment, copied as they are
  std::uint32_t query_start = 0;               // the "?", or fragment_start when there is none
  std::uint32_t fragment_start = 0;            // the "#", or the input's size when there is none
  std::int32_t port = -1;                      // -1: null (absent, or the scheme's default port)
  bool path_missing = false;                   // the rest does not start with "/"
  bool lower_case = true;                      // the scheme and host have no upper-case letter
};

// The components of `input` (parsed without a base), or nullopt when this path does not take
// it.
[[nodiscard]] std::optional<simple_url> scan_simple_url(std::string_view input);

}  // namespace qelto::url
