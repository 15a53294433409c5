// qelto-inspect pages: the compiled-in page table, and the answers the web view would get.
#include <cstdio>
#include <string>
#include <string_view>

#include "config/local_origin.hpp"
#include "src/pages/page_request.hpp"
#include "src/pages/page_table.hpp"
#include "tools/qelto_inspect/commands.hpp"

namespace qelto::inspect {
namespace {

// Answers from the built-in page table in two ways: a listing that decodes every entry to measure
// it, and a lookup that sends an address through the page request code and prints the whole
// response. Results go to standard output and usage text to standard error. Arguments that fit
// neither form end with status 2.
void print_pages_usage() {
  std::fputs(
      "usage: qelto-inspect pages list\n"
      "         one line per entry: SLOT KEY STORED_BYTES PAGE_BYTES\n"
      "       qelto-inspect pages get ADDRESS\n"
      "         ADDRESS: a local-origin address, or a path starting with \"/\"; prints\n"
      "         \"status N\", the headers, an empty line, then the body. Exit status 0 for\n"
      "         status 200, 1 otherwise.\n",
      stderr);
}

int list_pages() {
  const pages::page_table& table = pages::builtin_page_table();
  for (std::size_t slot = 0; slot < table.pages.entries.size(); ++slot) {
    const pages::page_entry& entry = table.pages.entries[slot];
    // PAGE_BYTES is what the stream really decodes to, as a request would see it.
    const auto page = pages::decompress_page(entry.stored, entry.page_length);
    // An entry that fails to decode keeps its line, with a word in place of the number, and the
    // exit status stays 0, so a script has to look at the last column.
    const std::string page_bytes = page ? std::to_string(page->size()) : "undecodable";
    std::printf("%zu %.*s %zu %s\n", slot, static_cast<int>(entry.key.size()), entry.key.data(),
                entry.stored.size(), page_bytes.c_str());
  }
  return 0;
}

int get_page(std::string_view address) {
  std::string full_address(address);
  if (address.starts_with('/')) {
    full_address = std::string(config::local_page_scheme) + "://" +
                   std::string(config::local_page_host) + std::string(address);
  }
  const pages::page_response response =
      pages::serve_page_request(pages::builtin_page_table(), full_address);
  std::printf("status %d\n", response.status);
  for (const auto& header : response.headers) {
    std::printf("%s: %s\n", header.name.c_str(), header.value.c_str());
  }
  std::fputs("\n", stdout);
  // Written by length, since a zero byte in the body would end a %s early.
  std::fwrite(response.body.data(), 1, response.body.size(), stdout);
  std::fflush(stdout);
  return response.status == 200 ? 0 : 1;
}

}  // namespace

int pages_command(const arguments& args) {
  if (args.size() == 1 && args[0] == "list") return list_pages();
  if (args.size() == 2 && args[0] == "get") return get_page(args[1]);
  print_pages_usage();
  return 2;
}

}  // namespace qelto::inspect
