// Text conversions for the handoff payload: Windows' UTF-16 in, UTF-8 out, never failing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qelto::handoff {

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16_to_utf8(std::u16string_view text);

// Bytes read as UTF-8; each invalid sequence (its maximal subpart, as the Encoding Standard's
// UTF-8 decoder counts it) becomes U+FFFD. Valid input comes back unchanged.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace qelto::handoff
