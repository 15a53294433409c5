#include "src/platform/windows/system_opener.hpp"

#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <string>

#include "src/platform/windows/wide_text.hpp"

namespace qelto::platform::windows {

void open_with_default_handler(std::string_view address) {
  const std::wstring file = to_wide(address);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof(execute);
  // A failure is ignored and shows nothing: without this flag the shell puts up its own error
  // box (e.g. for a scheme with no handler) and blocks the caller until it is closed.
  execute.fMask = SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = nullptr;  // the default action for the address's kind
  execute.lpFile = file.c_str();
  execute.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&execute);
}

}  // namespace qelto::platform::windows
