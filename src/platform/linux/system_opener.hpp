// The system opener: hands an address to the desktop's default handler for its kind.
#pragma once

#include <string_view>

namespace qelto::platform::gtk {

// Asynchronous; the handler's start and its result are not waited for and are ignored.
void open_with_default_handler(std::string_view address);

}  // namespace qelto::platform::gtk
