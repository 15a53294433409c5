/*
 * Reads the process's arguments from /proc and splits them at the NUL bytes.
 */
#include "src/platform/linux/command_line.hpp"

#include <fstream>
#include <iterator>

namespace qelto::platform::gtk {

std::vector<std::string> own_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  // Each argument ends with a NUL byte.
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    // A last argument without its NUL runs to the end of the text; an empty argument between two
    // NULs is kept.
    const auto stop = end == std::string::npos ? text.size() : end;
    arguments.emplace_back(text, start, stop - start);
    start = stop + 1;
  }
  if (arguments.empty()) arguments.emplace_back("qelto_desktop");
  return arguments;
}

}  // namespace qelto::platform::gtk
