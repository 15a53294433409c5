#include "src/pages/page_request.hpp"

#include <array>

#include "config/local_origin.hpp"
#include "src/pages/content_type.hpp"
#include "src/text/ascii.hpp"
#include "src/text/percent_decode.hpp"
#include "src/text/utf8.hpp"

namespace qelto::pages {
namespace {

constexpr std::string_view page_fallback_key = "/index.html";
constexpr std::string_view empty_path = "index.html";
constexpr std::string_view not_found_prefix = "asset not found: ";

// Where the query or fragment starts, or the end. (A plain loop: find_first_of with a
// two-character set calls memchr once per character.)
std::size_t query_or_fragment_start(std::string_view address) {
  std::size_t at = 0;
  while (at < address.size() && address[at] != '?' && address[at] != '#') ++at;
  return at;
}

// "<scheme>://<local_page_host>" for the three schemes under which the local origin is served.
struct local_origins {
  std::string custom_scheme;
  std::string http;
  std::string https;
};

const local_origins& origins() {
  static const local_origins value{
      std::string(config::local_page_scheme) + "://" + std::string(config::local_page_host),
      "http://" + std::string(config::local_page_host),
      "https://" + std::string(config::local_page_host),
  };
  return value;
}

}  // namespace

split_address split_local_origin(std::string_view address) {
  const local_origins& all = origins();
  for (const std::string* origin_text : {&all.custom_scheme, &all.http, &all.https}) {
    const std::string_view origin = *origin_text;
    if (!text::starts_with_ignoring_ascii_case(address, origin)) continue;
    const std::string_view rest = address.substr(origin.size());
    // The host must end here: "qelto.localhost.example" or "qelto.localhost:8080" is elsewhere.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
      continue;
    }
    return {origin, rest};
  }
  return {{}, {}};
}

std::string request_path(std::string_view requested_address) {
  // Query and fragment play no part.
  requested_address = requested_address.substr(0, query_or_fragment_start(requested_address));
  // What follows the local origin; an address elsewhere has the empty path.
  std::string_view path = split_local_origin(requested_address).rest;
  // One trailing "/" goes.
  if (path.ends_with('/')) path.remove_suffix(1);
  // Then it is percent-decoded, and invalid UTF-8 is replaced.
  std::string decoded = text::percent_decode(path);
  text::replace_invalid_utf8(decoded);
  // The empty path is the first page; otherwise one leading "/" goes.
  if (decoded.empty()) return std::string(empty_path);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string key_for_path(std::string_view path) {
  std::string key = "/";
  key.append(path);
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] == '\\') key[i] = '/';
  }
  return key;
}

page_response serve_page_request(const page_table& table, std::string_view requested_address) {
  const std::string_view requested_origin =
      split_local_origin(requested_address.substr(0, query_or_fragment_start(requested_address)))
          .origin;
  const std::string origin(requested_origin.empty() ? std::string_view(origins().custom_scheme)
                                                    : requested_origin);
  const std::string path = request_path(requested_address);

  // The candidates in order (the path, the path with ".html", the path with "/index.html",
  // then "/index.html"), each key built only when the one before is not found.
  std::string key = key_for_path(path);
  const std::size_t key_length = key.size();
  for (int candidate = 0; candidate < 4; ++candidate) {
    if (candidate == 1) key.append(".html");
    if (candidate == 2) key.replace(key_length, std::string::npos, "/index.html");
    if (candidate == 3) key = page_fallback_key;
    const page_entry* entry = find_page_entry(table.pages, key);
    if (entry == nullptr) continue;
    std::optional<std::string> page = decompress_page(entry->stored, entry->page_length);
    if (!page) continue;
    // Pages stored as HTML go out as UTF-8 text.
    if (key.ends_with(".html") && !entry->valid_utf8) text::replace_invalid_utf8(*page);
    const std::string_view type = content_type_for(path, *page);
    return page_response{
        .status = 200,
        .headers = {{"Access-Control-Allow-Origin", origin}, {"Content-Type", std::string(type)}},
        .body = *std::move(page),
    };
  }
  return page_response{
      .status = 500,
      .headers = {{"Access-Control-Allow-Origin", origin}, {"Content-Type", "text/plain"}},
      .body = std::string(not_found_prefix) + path,
  };
}

}  // namespace qelto::pages
