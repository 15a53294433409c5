// The system opener: the shell's default action for an address, as Explorer would carry it out.
#pragma once

#include <string_view>

namespace qelto::platform::windows {

// ShellExecuteExW with no verb, shown normally; the outcome is not examined.
void open_with_default_handler(std::string_view address);

}  // namespace qelto::platform::windows
