// Full screen on Windows, on real Win32 windows under Wine: the monitor's whole area without a
// frame, the two reasons for it (the window's own and a page element's), F11, a minimised
// full-screen window brought back by a second launch, and the till mode's first show.
#include <gtest/gtest.h>
#include <windows.h>

#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/fullscreen_win32.hpp"
#include "src/platform/windows/window_operations.hpp"
#include "src/platform/windows/window_win32.hpp"

namespace qelto::platform::windows {
namespace {

// Outer edges, not a position and size: the window is 800 wide and 600 high.
constexpr RECT framed{100, 80, 900, 680};

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Takes rcMonitor, the whole monitor, and not rcWork, which leaves out the taskbar.
// GetMonitorInfoW fails unless cbSize is set first.
RECT monitor_rect(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

bool framed_style(HWND window) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // WS_OVERLAPPEDWINDOW is several bits, so the result is compared with the full set; a test
  // against zero would accept a window that got back only part of its frame.
  return (style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW;
}

bool no_frame(HWND window) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  return (style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) == 0;
}

// Gives each test a visible, framed window of a system class, so fullscreen_win32 is tried without
// window_win32 or its message handling. The tests' fullscreen_win32 is a local, gone before
// TearDown destroys the window it works on.
class PlainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"full screen test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              framed.left, framed.top, framed.right - framed.left,
                              framed.bottom - framed.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // Stops the test if the window did not open exactly here, since expect_framed later compares
    // with the same rectangle.
    ASSERT_TRUE(same(window_rect(window_), framed));
  }
  void TearDown() override { DestroyWindow(window_); }

  void expect_fullscreen() {
    EXPECT_TRUE(same(window_rect(window_), monitor_rect(window_)));
    EXPECT_TRUE(no_frame(window_));
    EXPECT_TRUE(IsWindowVisible(window_));
  }
  void expect_framed() {
    EXPECT_TRUE(same(window_rect(window_), framed));
    EXPECT_TRUE(framed_style(window_));
  }

  HWND window_ = nullptr;
};

TEST_F(PlainWindow, EntersTheWholeMonitorWithoutAFrameAndGoesBackToItsPlace) {
  fullscreen_win32 fullscreen(window_);
  fullscreen.set_window_fullscreen(true);
  EXPECT_TRUE(fullscreen.is_fullscreen());
  expect_fullscreen();
  // If this second call saved the window's place again, it would save the monitor's rectangle, and
  // leaving would not bring back the old one.
  fullscreen.set_window_fullscreen(true);  // again: nothing changes, the saved place stays
  fullscreen.set_window_fullscreen(false);
  EXPECT_FALSE(fullscreen.is_fullscreen());
  expect_framed();
}

TEST_F(PlainWindow, FullScreenWhileTheWindowOrAPageElementAsks) {
  struct step {
    const char* what;
    bool window;
    bool element;
    bool fullscreen;
  };
  // The steps run in order on one object, each changing one of the two reasons. Full screen holds
  // while either is set, so the window stays when one reason ends and the other remains, whichever
  // came first.
  const step steps[] = {
      {"element in", false, true, true},  {"element out", false, false, false},
      {"window in", true, false, true},   {"element in", true, true, true},
      {"element out", true, false, true}, {"window out", false, false, false},
      {"element in", false, true, true},  {"window in", true, true, true},
      {"element out", true, false, true}, {"window out", false, false, false},
  };
  fullscreen_win32 fullscreen(window_);
  for (const step& next : steps) {
    SCOPED_TRACE(next.what);
    fullscreen.set_window_fullscreen(next.window);
    fullscreen.set_element_fullscreen(next.element);
    EXPECT_EQ(fullscreen.is_fullscreen(), next.fullscreen);
    if (next.fullscreen) {
      expect_fullscreen();
    } else {
      // The place saved on first entering must survive the handover from one reason to the other,
      // as in element in, window in, element out, window out.
      expect_framed();
    }
  }
}

TEST_F(PlainWindow, F11EntersAndLeavesWhateverAskedForFullScreen) {
  fullscreen_win32 fullscreen(window_);
  fullscreen.toggle_window_fullscreen();
  expect_fullscreen();
  fullscreen.toggle_window_fullscreen();
  expect_framed();
  // During a page element's full screen, F11 leaves it; the element's end changes nothing more.
  fullscreen.set_element_fullscreen(true);
  // Toggling goes by what is on screen and not by the window's own wish alone, which is still
  // unset here; otherwise F11 would add a second reason and the window would stay full screen.
  fullscreen.toggle_window_fullscreen();
  expect_framed();
  fullscreen.set_element_fullscreen(false);
  expect_framed();
}

TEST_F(PlainWindow, AMinimisedFullScreenWindowComesBackFullScreen) {
  fullscreen_win32 fullscreen(window_);
  fullscreen.set_window_fullscreen(true);
  // Minimising must not end full screen or replace the saved place: the window has to come back
  // over the whole monitor and, once full screen ends, to its first rectangle.
  ShowWindow(window_, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window_));
  // What the second-launch handler does.
  restore_window(window_);
  show_window(window_);
  EXPECT_FALSE(IsIconic(window_));
  expect_fullscreen();
  fullscreen.set_window_fullscreen(false);
  expect_framed();
}

// No icon, grants or pages: the test below needs only a window and its frame.
fixed_context test_context() {
  return fixed_context{.identity = config::identity,
                       .main_window = config::main_window::settings,
                       .default_window_icon = std::nullopt,
                       .grants = {},
                       .pages = {}};
}

TEST(MainWindowFullScreen, TillModeShowsFullScreenAndF11LeavesToTheInnerSize) {
  application_win32 app(test_context());
  window_spec options;
  options.label = "main";
  options.title = "Ostrel";
  options.inner_width = 1280;
  options.inner_height = 820;
  options.min_inner_width = 380;
  options.min_inner_height = 560;
  options.fullscreen = true;
  const auto window = window_win32::create(app, options, nullptr);
  ASSERT_TRUE(window);
  const HWND handle = window->handle();
  // The size and style of the full screen are checked only after this first show, which is where
  // the till mode has to have taken effect.
  window->show_first_time();
  EXPECT_TRUE(window->fullscreen().is_fullscreen());
  EXPECT_TRUE(same(window_rect(handle), monitor_rect(handle)));
  EXPECT_TRUE(no_frame(handle));

  // SendMessageW calls the window procedure directly and returns when it is done, so no message
  // loop is needed. With lParam 0, bit 30 is clear and this counts as a first press.
  SendMessageW(handle, WM_KEYDOWN, VK_F11, 0);
  EXPECT_FALSE(window->fullscreen().is_fullscreen());
  EXPECT_TRUE(framed_style(handle));
  RECT client{};
  GetClientRect(handle, &client);
  // The window was first shown full screen, so the size it goes back to has to come from the
  // options. They are logical pixels, equal to the client area's pixels only at 96 DPI.
  EXPECT_EQ(client.right - client.left, 1280);
  EXPECT_EQ(client.bottom - client.top, 820);

  SendMessageW(handle, WM_KEYDOWN, VK_F11, 0);
  EXPECT_TRUE(same(window_rect(handle), monitor_rect(handle)));
  // F11 held down repeats (bit 30: the key was down already); with Ctrl or Shift it is another
  // key: none of them toggles.
  SendMessageW(handle, WM_KEYDOWN, VK_F11, LPARAM{1} << 30);
  BYTE keyboard[256]{};
  for (const int modifier : {VK_CONTROL, VK_SHIFT}) {
    // The high bit marks a key as held down. SetKeyboardState changes the calling thread's key
    // state, which the window procedure shares because SendMessageW runs it on this thread.
    keyboard[modifier] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keyboard));
    SendMessageW(handle, WM_KEYDOWN, VK_F11, 0);
    // Cleared again so that Shift is tried without Ctrl and no modifier stays down for later tests
    // in the same process.
    keyboard[modifier] = 0;
    SetKeyboardState(keyboard);
  }
  EXPECT_TRUE(window->fullscreen().is_fullscreen());
  EXPECT_TRUE(same(window_rect(handle), monitor_rect(handle)));
}

}  // namespace
}  // namespace qelto::platform::windows
