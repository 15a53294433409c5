// The shell itself on the Win32 layer, as the product runs it, with an identifier of the test's
// own (the first argument) and an empty page table: builds without the WebView2 SDK reach the
// runtime check and, under Wine, the missing-runtime dialog.
#include <string>

#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/shell/run_shell.hpp"

int main(int argc, char** argv) {
  static const std::string identifier = argc > 1 ? argv[1] : "com.example.qelto-test.shell";
  static const qelto::pages::page_table no_pages{};
  qelto::config::identity_record identity = qelto::config::identity;
  identity.identifier = identifier;
  return qelto::run_shell(qelto::config::brand::start_address, no_pages, identity);
}
