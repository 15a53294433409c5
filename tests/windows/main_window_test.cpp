// The main window's frame on Windows: inner size and minimum inner size in logical pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/window_win32.hpp"

namespace qelto::platform::windows {
namespace {

// No icon, grants or pages: only the window's frame is under test.
fixed_context test_context() {
  return fixed_context{.identity = config::identity,
                       .main_window = config::main_window::settings,
                       .default_window_icon = std::nullopt,
                       .grants = {},
                       .pages = {}};
}

window_spec main_spec() {
  window_spec options;
  options.label = "main";
  options.first_page = "index.html";
  options.title = "Ostrel";
  options.inner_width = 1280;
  options.inner_height = 820;
  options.min_inner_width = 380;
  options.min_inner_height = 560;
  options.background = {238, 243, 248, 255};
  return options;
}

// The area inside the frame, which is what inner_width and inner_height describe; GetWindowRect
// would add the borders and the title bar.
SIZE client_size(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return {client.right - client.left, client.bottom - client.top};
}

TEST(MainWindow, OpensAtItsInnerSizeAndCannotBeMadeSmallerThanItsMinimum) {
  application_win32 app(test_context());
  const auto window = window_win32::create(app, main_spec(), nullptr);
  ASSERT_TRUE(window);
  // Logical and device pixels are the same only at 96 DPI. At another scale the sizes below would
  // not match, so the test stops here first.
  ASSERT_EQ(GetDpiForWindow(window->handle()), 96u);  // Wine's screen is at 100 %
  EXPECT_EQ(client_size(window->handle()).cx, 1280);
  EXPECT_EQ(client_size(window->handle()).cy, 820);
  wchar_t title[32];
  GetWindowTextW(window->handle(), title, 32);
  EXPECT_STREQ(title, L"Ostrel");

  // Asks for an outer size of 50 × 50, far below the minimum. The window must correct it so that
  // the client area, not the outer frame, is 380 × 560.
  SetWindowPos(window->handle(), nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(client_size(window->handle()).cx, 380);
  EXPECT_EQ(client_size(window->handle()).cy, 560);
}

// At 150 % (144 DPI) the same logical sizes are half as large again in device pixels.
TEST(MainWindow, FrameSizesScaleWithTheWindowsDpi) {
  // The outer size for an empty client area is the frame alone. Subtracting it leaves the scaled
  // inner size whatever the system's border widths are: 1280 × 144 / 96 = 1920 and 820 × 144 / 96
  // = 1230.
  const SIZE frame = outer_size_for(0, 0, WS_OVERLAPPEDWINDOW, 0, 144);
  const SIZE outer = outer_size_for(1280, 820, WS_OVERLAPPEDWINDOW, 0, 144);
  EXPECT_EQ(outer.cx - frame.cx, 1920);
  EXPECT_EQ(outer.cy - frame.cy, 1230);
}

}  // namespace
}  // namespace qelto::platform::windows
