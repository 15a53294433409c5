/*
 * Keeps the two requests as separate flags; apply() switches the window only when their OR differs
 * from applied_, saving on entry the style and placement that leaving restores.
 */
#include "src/platform/windows/fullscreen_win32.hpp"

namespace qelto::platform::windows {

void fullscreen_win32::set_window_fullscreen(bool on) {
  window_wanted_ = on;
  apply();
}

void fullscreen_win32::toggle_window_fullscreen() {
  // Judged by applied_, so F11 with only element_ set gives false and leaves full screen.
  const bool enter = !applied_;
  window_wanted_ = enter;
  element_ = false;
  apply();
}

void fullscreen_win32::set_element_fullscreen(bool on) {
  element_ = on;
  apply();
}

void fullscreen_win32::apply() {
  const bool wanted = window_wanted_ || element_;
  // A second request while full screen must not overwrite the saved frame with the full-screen
  // one.
  if (wanted == applied_) return;
  if (wanted) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    saved_placement_.length = sizeof(saved_placement_);
    if (!GetWindowPlacement(window_, &saved_placement_) ||
        !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
      // The window is still untouched and applied_ stays false, so a later call can retry.
      return;
    }
    saved_style_ = GetWindowLongPtrW(window_, GWL_STYLE);
    // The frame goes (caption, borders, system menu); the window covers the whole monitor,
    // taskbar included.
    SetWindowLongPtrW(window_, GWL_STYLE,
                      saved_style_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    applied_ = true;
    return;
  }
  SetWindowLongPtrW(window_, GWL_STYLE, saved_style_);
  SetWindowPlacement(window_, &saved_placement_);
  // SWP_FRAMECHANGED makes the system recalculate the frame for the restored style.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  applied_ = false;
}

}  // namespace qelto::platform::windows
