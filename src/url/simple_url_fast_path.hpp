// OPTIMIZATION: a fast path for the commonest absolute URLs (an http, https, ws, wss or ftp URL
// with "//", an ASCII domain, perhaps a port, a path without dot segments, a query and a
// fragment, and nothing the basic URL parser would rewrite beyond lower-casing and
// percent-encoding). It writes the href that the URL serializer would give for the basic URL
// parser's result, or declines; it never fails. The fuzzer checks it against the full parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qelto::url {

// Where the components of a fast-path href start and end (see url's offsets).
struct simple_url_offsets {
  std::uint32_t scheme_end = 0;  // the ":"
  std::uint32_t host_start = 0, host_end = 0;
  std::uint32_t port_start = 0, port_end = 0;
  std::uint32_t pathname_start = 0;
  std::uint32_t search_start = 0;
  std::uint32_t hash_start = 0;
  std::int32_t port = -1;  // -1: null
};

// Writes the href of `input` (parsed without a base) into `href` and returns true, or returns
// false when `input` is not one that this path handles.
[[nodiscard]] bool parse_simple_url(std::string_view input, std::string& href,
                                    simple_url_offsets& offsets);

}  // namespace qelto::url
