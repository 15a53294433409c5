// UTF-8 and the UTF-16 of Win32's wide-character functions.
#pragma once

#include <string>
#include <string_view>

namespace qelto::platform::windows {

// UTF-8 to UTF-16; invalid input becomes U+FFFD, as MultiByteToWideChar does.
[[nodiscard]] std::wstring to_wide(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view text);

// The system's message for a Win32 error code, in UTF-8, without the trailing line break.
[[nodiscard]] std::string system_error_text(unsigned long code);

}  // namespace qelto::platform::windows
