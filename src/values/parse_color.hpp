// The colour rule for colour texts such as the main window's background "#EEF3F8".
#pragma once

#include <string_view>

#include "src/webview/interface_types.hpp"

namespace qelto::values {

// Reads `text` as a hexadecimal 0xRRGGBB value after any number of leading "#" and one optional
// "+". Bits 24 to 31 are ignored and alpha is always 255. A text that is empty, signed with "-",
// holds a character other than a hexadecimal digit, or does not fit in 32 bits gives white.
[[nodiscard]] platform::rgba_colour parse_color(std::string_view text);

}  // namespace qelto::values
