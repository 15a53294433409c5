// Restore, show and focus a top-level window: what a second launch asks of the main window.
#pragma once

#include <windows.h>

namespace qelto::platform::windows {

void restore_window(HWND window);  // only when minimised
void show_window(HWND window);
void focus_window(HWND window);  // to the foreground, with the keyboard focus

}  // namespace qelto::platform::windows
