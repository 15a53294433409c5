// Full screen for a top-level window: the whole of its monitor, without a frame. Two things ask
// for it: the window's own choice (the till mode at start, then each F11) and the page (an
// element in full screen, which WebView2 reports as ContainsFullScreenElementChanged). The window
// is full screen while either asks, and gets its frame, place and size back when neither does.
#pragma once

#include <windows.h>

namespace qelto::platform::windows {

class fullscreen_win32 {
 public:
  explicit fullscreen_win32(HWND window) : window_(window) {}

  void set_window_fullscreen(bool on);
  // F11: a full-screen window leaves full screen, whatever asked for it; any other enters it.
  void toggle_window_fullscreen();
  void set_element_fullscreen(bool on);
  [[nodiscard]] bool is_fullscreen() const { return applied_; }

 private:
  void apply();

  HWND window_;
  bool window_wanted_ = false;
  bool element_ = false;
  bool applied_ = false;
  LONG_PTR saved_style_ = 0;
  WINDOWPLACEMENT saved_placement_{};
};

}  // namespace qelto::platform::windows
