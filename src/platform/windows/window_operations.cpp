#include "src/platform/windows/window_operations.hpp"

namespace qelto::platform::windows {

void restore_window(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
}

void show_window(HWND window) {
  ShowWindow(window, SW_SHOW);
}

void focus_window(HWND window) {
  // Allowed because the second launch called AllowSetForegroundWindow for this process.
  SetForegroundWindow(window);
  SetFocus(window);
}

}  // namespace qelto::platform::windows
