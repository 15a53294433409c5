// The setup step: runs once when the event loop is first ready and opens the main window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/platform/platform.hpp"

namespace qelto {

// Parses `start_address_text` (an address that does not parse is a fatal fault: "APP_START is a
// valid address: <the parser's failure name>") and creates the window labelled "main" on the
// built-in first page, titled with the product name and set up with the window settings of the
// application's fixed context, with the navigation hook and the new-window hook, each holding
// its own copy of the start address and the application handle, and the failed-load hook with
// its own copy of the start address. The window builder's error, unchanged, on failure.
[[nodiscard]] std::optional<std::string> setup(platform::application& app,
                                               std::string_view start_address_text);

}  // namespace qelto
