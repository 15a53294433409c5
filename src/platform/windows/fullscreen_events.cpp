// What the web view tells its window about full screen: the page's Fullscreen API, and F11,
// which the page's keyboard focus keeps from the window. The window alone keeps the state
// (fullscreen_win32.hpp).
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

void webview_core::attach_fullscreen_events() {
  // The page's Fullscreen API: WebView2 only fills its own bounds, so the window covers the
  // monitor while an element is full screen (the WM_SIZE that follows resizes the web view).
  add_handler(live_.view, &ICoreWebView2::add_ContainsFullScreenElementChanged,
              &ICoreWebView2::remove_ContainsFullScreenElementChanged,
              make_callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                            ICoreWebView2*, IUnknown*>(
                  IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                  [window = window_](ICoreWebView2* sender, IUnknown*) {
                    BOOL contains = FALSE;
                    if (SUCCEEDED(sender->get_ContainsFullScreenElement(&contains))) {
                      PostMessageW(window, element_fullscreen_message, contains ? TRUE : FALSE, 0);
                    }
                    return S_OK;
                  }));

  // Keys go to the page, which has the focus: F11 reaches the window from here.
  add_handler(live_.controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
              &ICoreWebView2Controller::remove_AcceleratorKeyPressed,
              make_callback<ICoreWebView2AcceleratorKeyPressedEventHandler,
                            ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs*>(
                  IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
                  [window = window_](ICoreWebView2Controller*,
                                     ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
                    UINT virtual_key = 0;
                    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
                    if (FAILED(args->get_KeyEventKind(&kind)) ||
                        FAILED(args->get_VirtualKey(&virtual_key)) ||
                        FAILED(args->get_PhysicalKeyStatus(&status))) {
                      return S_OK;
                    }
                    const key_press key{.kind = static_cast<key_event_kind>(kind),
                                        .virtual_key = virtual_key,
                                        .repeat = status.WasKeyDown != FALSE,
                                        .alt = status.IsMenuKeyDown != FALSE,
                                        .control = GetKeyState(VK_CONTROL) < 0,
                                        .shift = GetKeyState(VK_SHIFT) < 0};
                    if (toggles_fullscreen(key)) {
                      args->put_Handled(TRUE);
                      PostMessageW(window, fullscreen_key_message, 0, 0);
                    }
                    return S_OK;
                  }));
}

}  // namespace qelto::platform::windows
