// The program's entry point: the shell with its compiled-in start address, pages and identity.
// It reads no argument and no environment variable of its own.
#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/shell/run_shell.hpp"

int main() {
  return qelto::run_shell(qelto::config::brand::start_address, qelto::pages::builtin_page_table());
}
