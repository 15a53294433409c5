// The shell as the window tests run it: the product's own start-up, with the start address (and
// optionally the identifier) from the command line, pages whose bootstrap page probes that
// address, and the test probe that reports loads and answers scripts on standard input/output.
#include <cstdio>

#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/platform/linux/test_probe.hpp"
#include "src/shell/run_shell.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: qelto_window_app START_ADDRESS [IDENTIFIER]\n", stderr);
    return 2;
  }
  qelto::platform::gtk::enable_test_probe();
  qelto::config::identity_record identity = qelto::config::identity;
  if (argc == 3) identity.identifier = argv[2];
  return qelto::run_shell(argv[1], qelto::pages::builtin_page_table(), identity);
}
