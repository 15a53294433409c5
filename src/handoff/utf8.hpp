// Windows' UTF-16 text to UTF-8 for the handoff payload, never failing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelto::handoff {

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view text);

}  // namespace qelto::handoff
