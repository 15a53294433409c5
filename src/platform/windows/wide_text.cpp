/*
 * Converts text both ways between UTF-8 and UTF-16 and builds readable Win32 error messages, which
 * go through the same UTF-16 to UTF-8 step.
 */
#include "src/platform/windows/wide_text.hpp"

#include <windows.h>

#include "src/handoff/utf8.hpp"

namespace qelto::platform::windows {

std::wstring to_wide(std::string_view text) {
  // MultiByteToWideChar reports a zero length as an error, so empty text is answered before it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With no buffer this call only measures; the explicit size means no terminator is counted, so
  // two-byte "é" gives 1.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return handoff::utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string system_error_text(unsigned long code) {
  // Stays null when the system has no message, which LocalFree accepts.
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  std::string result = to_utf8(text);
  return result + (result.empty() ? "" : " ") + "(os error " + std::to_string(code) + ")";
}

}  // namespace qelto::platform::windows
