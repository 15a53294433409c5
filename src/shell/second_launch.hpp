// What the running instance does when the program is launched again.
#pragma once

#include <string>
#include <vector>

#include "src/webview/interface_types.hpp"

namespace qelto {

// Brings the window labelled "main" forward: restore, show, focus, each tried whatever the
// others did. The arguments (program path first) and the working directory are not used: a
// second launch never opens anything of its own.
void on_second_launch(application_handle& app, std::vector<std::string> arguments,
                      std::string working_directory);

}  // namespace qelto
