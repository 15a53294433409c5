// libFuzzer target: any requested address gets one of the table's pages or the 500 answer,
// with the two headers, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/pages/page_request.hpp"
#include "src/pages/page_table.hpp"
#include "src/text/utf8.hpp"

namespace {

using qelto::pages::page_response;

// Aborts instead of using assert, so that the checks also hold in builds with NDEBUG; libFuzzer
// reports the abort as a crash with its input.
void require(bool condition) {
  if (!condition) std::abort();
}

// The pages are looked up once, on the first call, and kept for the life of the process, so later
// inputs only pay for the comparison. The slot must be below the number of table entries.
const std::string& page_in_slot(std::size_t slot) {
  static const auto pages = [] {
    std::vector<std::string> all;
    const auto& table = qelto::pages::builtin_page_table();
    for (const auto& entry : table.pages.entries) {
      all.push_back(*qelto::pages::lookup_page(table, entry.key));
    }
    return all;
  }();
  return pages[slot];
}

void check_headers(const page_response& response) {
  require(response.headers.size() == 2);
  require(response.headers[0].name == "Access-Control-Allow-Origin");
  const std::string& origin = response.headers[0].value;
  // The three origins are the forms a built-in page address can have, so the header must never
  // echo a foreign origin taken from the request.
  require(origin == "qelto://qelto.localhost" || origin == "http://qelto.localhost" ||
          origin == "https://qelto.localhost");
  require(response.headers[1].name == "Content-Type");
}

// A table whose only page does not decode: every request gets the 500 answer.
const qelto::pages::page_table& broken_table() {
  // One entry needs only one pair, and the static storage keeps the arrays alive for the table
  // that refers to them.
  static constexpr qelto::pages::displacement_pair pairs[] = {{0, 0}};
  static constexpr std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  static constexpr qelto::pages::page_entry entries[] = {{"/index.html", garbage, 100}};
  static constexpr qelto::pages::page_table table{
      .pages = {.hash_key = 1, .pairs = pairs, .entries = entries},
      .global_hashes = {},
      .per_page_hashes = {}};
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view prefixes[] = {"qelto://qelto.localhost", "https://qelto.localhost",
                                           "http://qelto.localhost", "QELTO://QELTO.LOCALHOST/",
                                           ""};
  const std::string address = std::string(prefixes[data[0] % std::size(prefixes)]) +
                              std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string path = qelto::pages::request_path(address);
  // Lossy decoding changes malformed bytes, so an unchanged result shows that the path is already
  // well-formed UTF-8.
  require(qelto::text::decode_utf8_lossy(path) == path);

  const page_response response =
      qelto::pages::serve_page_request(qelto::pages::builtin_page_table(), address);
  // The shipped table always holds "/index.html", so every request is answered with a page.
  require(response.status == 200);
  check_headers(response);
  bool is_a_page = false;
  for (std::size_t slot = 0; slot < qelto::pages::builtin_page_table().pages.entries.size();
       ++slot) {
    // Compares whole bodies, so a truncated or altered page fails.
    is_a_page = is_a_page || response.body == page_in_slot(slot);
  }
  require(is_a_page);

  const page_response missing = qelto::pages::serve_page_request(broken_table(), address);
  require(missing.status == 500);
  check_headers(missing);
  require(missing.headers[1].value == "text/plain");
  // The message must carry the same path that request_path gave above, which ties the two
  // functions to one reading of the address.
  require(missing.body == "asset not found: " + path);
  return 0;
}
