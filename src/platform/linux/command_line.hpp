// This process's own command line, which the single-instance service forwards on a second
// launch (the shell itself reads no argument).
#pragma once

#include <string>
#include <vector>

namespace qelto::platform::gtk {

// The arguments as the kernel recorded them, program path first.
[[nodiscard]] std::vector<std::string> own_command_line();

}  // namespace qelto::platform::gtk
