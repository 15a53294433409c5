// The local-origin handler: answers the web view's request for a built-in page from the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/pages/page_table.hpp"

namespace qelto::pages {

struct response_header {
  std::string name;
  std::string value;
};

struct page_response {
  int status = 0;
  std::vector<response_header> headers;  // in the order they are sent
  std::string body;                      // bytes
};

// The local origin that an address is under: "<local_page_scheme>://<local_page_host>",
// "http://<local_page_host>" or "https://<local_page_host>" (scheme and host in any case), in
// its lower-case form, with the rest of the address after it. An address under none of them
// yields no origin and an empty rest.
struct split_address {
  std::string_view origin;  // empty when the address is not under the local origin
  std::string_view rest;    // begins with "/", "?" or "#", or is empty
};
[[nodiscard]] split_address split_local_origin(std::string_view address);

// The path rules: query and fragment dropped, the path after the local origin, one trailing
// "/" dropped, percent-decoded (invalid UTF-8 becomes U+FFFD), empty -> "index.html", else one
// leading "/" dropped.
[[nodiscard]] std::string request_path(std::string_view requested_address);

// The table key for a request path: "/" + the path, with "\\" read as "/" between segments.
[[nodiscard]] std::string key_for_path(std::string_view path);

// Answers `requested_address` (the full address the web view asks for) from `table`: 200 with
// the first of these pages that is found and decodes: the path's key, the key + ".html", the
// key + "/index.html", "/index.html"; else 500 "asset not found: <path>". Both carry
// "Access-Control-Allow-Origin" (the requesting local origin) and "Content-Type". Never touches
// the file system. An address not under the local origin is answered as the root, with the
// origin "<local_page_scheme>://<local_page_host>".
[[nodiscard]] page_response serve_page_request(const page_table& table,
                                               std::string_view requested_address);

}  // namespace qelto::pages
