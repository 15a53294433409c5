// qelto-inspect: shows people who build the shell for a brand what the build compiled in.
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/qelto_inspect/commands.hpp"

namespace {

void print_usage() {
  std::fputs(
      "usage: qelto-inspect pages list\n"
      "       qelto-inspect pages get ADDRESS\n"
      "       qelto-inspect url [--json] [--base URL] [INPUT...]\n"
      "       qelto-inspect policy [--start URL] [--lists] [ADDRESS...]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage();
    return 2;
  }
  const std::string_view command = argv[1];
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const auto& entry : qelto::inspect::commands()) {
    if (entry.name == command) return entry.run(args);
  }
  print_usage();
  return 2;
}
