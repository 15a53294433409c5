#include "src/platform/windows/window_win32.hpp"

#include "src/platform/windows/application_win32.hpp"
#include "src/platform/windows/webview_decisions.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "src/platform/windows/window_operations.hpp"

namespace qelto::platform::windows {
namespace {

constexpr wchar_t window_class_name[] = L"qelto_window";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_extended_style = 0;

bool register_window_class(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = window_class_name;
    return RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

UINT window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

}  // namespace

SIZE outer_size_for(int inner_width, int inner_height, DWORD style, DWORD extended_style,
                    UINT dpi) {
  RECT bounds{0, 0, MulDiv(inner_width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(inner_height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&bounds, style, FALSE, extended_style, dpi);
  return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

window_win32::window_win32(application_win32& app, const window_spec& options)
    : app_(app),
      label_(options.label),
      min_inner_width_(options.min_inner_width),
      min_inner_height_(options.min_inner_height),
      background_(CreateSolidBrush(
          RGB(options.background.red, options.background.green, options.background.blue))),
      start_fullscreen_(options.fullscreen) {}

std::unique_ptr<window_win32> window_win32::create(application_win32& app,
                                                   const window_spec& options, HICON icon) {
  if (!register_window_class(procedure)) return nullptr;
  std::unique_ptr<window_win32> window(new window_win32(app, options));
  const std::wstring title = to_wide(options.title);
  // The system chooses the position; the size follows once the window's DPI is known.
  HWND handle =
      CreateWindowExW(window_extended_style, window_class_name, title.c_str(), window_style,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                      GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) return nullptr;
  window->fullscreen_.emplace(handle);
  const SIZE outer = outer_size_for(options.inner_width, options.inner_height, window_style,
                                    window_extended_style, window_dpi(handle));
  SetWindowPos(handle, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (icon != nullptr) {
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  return window;
}

window_win32::~window_win32() {
  view_.reset();
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  DeleteObject(background_);
}

void window_win32::attach(std::unique_ptr<embedded_webview> view) {
  view_ = std::move(view);
  RECT client{};
  GetClientRect(window_, &client);
  view_->set_bounds(client);
}

void window_win32::show_first_time() {
  if (start_fullscreen_) fullscreen_->set_window_fullscreen(true);
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  focus_window(window_);
}

void window_win32::load_url(std::string_view address) {
  if (view_) view_->navigate(address);
}
void window_win32::restore() {
  restore_window(window_);
}
void window_win32::show() {
  show_window(window_);
}
void window_win32::focus() {
  focus_window(window_);
}

// The application hears of the close first: a launch that comes while the web view's browser
// process is given its time must not be handed to this window.
void window_win32::close_view_and_window() {
  app_.window_closing(label_);
  if (view_) view_->close();
  DestroyWindow(window_);
}

LRESULT CALLBACK window_win32::procedure(HWND window, UINT message, WPARAM w_param,
                                         LPARAM l_param) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<window_win32*>(reinterpret_cast<CREATESTRUCTW*>(l_param)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<window_win32*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w_param, l_param);
  return self->handle_message(message, w_param, l_param);
}

LRESULT window_win32::handle_message(UINT message, WPARAM w_param, LPARAM l_param) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The minimum is in logical pixels of content: scaled by the window's DPI, plus the frame.
      const SIZE minimum = outer_size_for(min_inner_width_, min_inner_height_, window_style,
                                          window_extended_style, window_dpi(window_));
      auto* info = reinterpret_cast<MINMAXINFO*>(l_param);
      info->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
      return 0;
    }
    case WM_SIZE:
      // Minimised, the web view is hidden, so that it stops drawing and the page may slow down.
      if (view_) {
        const bool minimised = w_param == SIZE_MINIMIZED;
        if (!minimised) {
          RECT client{};
          GetClientRect(window_, &client);
          view_->set_bounds(client);
        }
        view_->set_visible(!minimised);
      }
      return 0;
    case WM_MOVE:
      if (view_) view_->parent_moved();  // the runtime places its pop-ups from the window's place
      return 0;
    case WM_SETFOCUS:
      // The window's focus belongs to the page: keys (a scanner that types, too) go there.
      if (view_) view_->focus();
      return 0;
    case WM_CLOSE:
      if (view_ && !view_->ask_to_close()) return 0;  // the page's leave question first
      // The web view closes before its window: the browser process may then end in order.
      close_view_and_window();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing of the shell's own keeps the session from ending
    case WM_ENDSESSION:
      // The session ends once this returns: the web view is closed and its browser process
      // given its bounded time to write the profile, then the window goes and the loop ends.
      if (w_param != FALSE) close_view_and_window();
      return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(w_param), &client, background_);
      return 1;
    }
    case WM_KEYDOWN: {
      // The same key as in the page (Alt+F11 comes as WM_SYSKEYDOWN); bit 30: already down.
      const key_press key{.kind = key_event_kind::key_down,
                          .virtual_key = static_cast<unsigned>(w_param),
                          .repeat = (l_param & (LPARAM{1} << 30)) != 0,
                          .control = GetKeyState(VK_CONTROL) < 0,
                          .shift = GetKeyState(VK_SHIFT) < 0};
      if (!toggles_fullscreen(key)) return DefWindowProcW(window_, message, w_param, l_param);
      fullscreen_->toggle_window_fullscreen();
      return 0;
    }
    case fullscreen_key_message:
      fullscreen_->toggle_window_fullscreen();
      return 0;
    case start_probe_checked_message:
      if (view_) view_->start_probe_checked(w_param, static_cast<start_probe_outcome>(l_param));
      return 0;
    case script_dialog_message:
      if (view_) view_->show_script_dialog(w_param);  // nothing of this object's after it
      return 0;
    case webview_after_event_message:
      if (view_) view_->run_after_event();  // nothing of this object's after it
      return 0;
    case webview_recovery_message:
      if (view_) view_->recovery_due();  // nothing of this object's after it
      return 0;
    case WM_TIMER:
      if (view_) view_->timer_elapsed(w_param);  // nothing of this object's after it
      return 0;
    case element_fullscreen_message:
      fullscreen_->set_element_fullscreen(w_param != FALSE);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l_param);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY: {
      view_.reset();
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      const std::string label = label_;
      app_.window_destroyed(label);  // deletes this object
      return 0;
    }
    default:
      return DefWindowProcW(window_, message, w_param, l_param);
  }
}

}  // namespace qelto::platform::windows
