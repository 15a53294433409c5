// The web view inside a window, as the Win32 layer sees it. webview2_adapter.cpp implements it
// over the WebView2 SDK; builds without the SDK get webview2_unavailable.cpp instead.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/pages/page_table.hpp"
#include "src/platform/platform.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::windows {

struct webview_settings {
  std::string label;
  std::wstring data_folder;        // the profile
  std::wstring browser_arguments;  // for the runtime's browser process
  rgba_colour background{};
  std::string first_address;  // absolute, under the local origin
  std::string start_address;  // what the bootstrap page's probe checks
  // Called from the window's messages after the runtime's event: each navigation's target, which
  // is_allowed has already let through or cancelled within the event, and a new window's;
  // without is_allowed, the navigation hook decides within the event.
  std::function<bool(std::string_view target)> navigation_hook;
  std::function<void(std::string_view target)> new_window_hook;
  // Each failed top-level load: true loads the first address in place of the error page.
  std::function<bool(std::string_view address, load_failure why)> load_failed_hook;
  const pages::page_table* pages = nullptr;   // answers every request under the local page host
  std::vector<std::string> document_scripts;  // run at the start of every document, in order
  // A page-bridge call's text and the calling page's address in; the answer's text out.
  std::function<std::string(std::string_view call, std::string_view page_address)> bridge;
  // Whether the navigation policy would show an address in the window (against the start
  // address): a permission request of a page or frame it refuses is denied without a question.
  std::function<bool(std::string_view address)> is_allowed;
  // The product's name (the title of the shell's dialogs) and version. The version is not sent:
  // the runtime's own user agent is left alone, as its client hints would be lost with it.
  std::string product_name;
  std::string product_version;
  // The site settings' file, where the zoom factor is kept per origin; empty: none kept.
  std::filesystem::path site_settings_file;
  // The module whose CreateCoreWebView2EnvironmentWithOptions makes the environment: the SDK's
  // loader, which finds the installed runtime.
  std::wstring loader = L"WebView2Loader.dll";
  // How long closing waits for the runtime's browser process to end (it writes the profile's
  // last changes, such as local storage, before it does).
  std::chrono::milliseconds browser_exit_wait{3000};
};

// What the web view tells its window, posted to it: the window alone keeps its full-screen state,
// and changes it once the runtime's event has returned.
// An element of the page entered full screen (wParam TRUE) or none is full screen any more
// (FALSE), as the page's Fullscreen API asks.
inline constexpr UINT element_fullscreen_message = WM_APP + 2;
// F11 pressed in the page, which has the keyboard focus, so the window never sees the key itself.
inline constexpr UINT fullscreen_key_message = WM_APP + 3;
// A check of the start address for the bootstrap page's probe ended, on the check's own thread:
// wParam the web view's number of the request, lParam the start_probe_outcome. The window hands
// it to its web view, which answers the request if it still has it.
inline constexpr UINT start_probe_checked_message = WM_APP + 4;
// A script dialog of the page waits for the user (wParam: the web view's number of it); the
// window has its web view show it, outside the runtime's event.
inline constexpr UINT script_dialog_message = WM_APP + 5;

// The web view's next step after its browser process was lost is due (wParam, lParam: 0); the
// same step after a delay comes as WM_TIMER of webview_recovery_timer. The window hands both to
// its web view.
inline constexpr UINT webview_recovery_message = WM_APP + 6;
inline constexpr UINT_PTR webview_recovery_timer = 1;
// The bound on a page that does not answer the leave question (ask_to_close).
inline constexpr UINT_PTR webview_leave_timer = 2;
inline constexpr std::chrono::milliseconds leave_answer_limit{4000};

// Work that a handler of the runtime's events left for after the event (a hook's hand-off to the
// system); the window has its web view run it.
inline constexpr UINT webview_after_event_message = WM_APP + 7;

// What the window asks of its web view. After close() every operation does nothing.
class embedded_webview {
 public:
  virtual ~embedded_webview() = default;  // closes, as close() does
  virtual void set_bounds(const RECT& client_area) = 0;
  virtual void set_visible(bool visible) = 0;  // off while the window is minimised
  virtual void focus() = 0;                    // the keyboard focus into the page
  virtual void parent_moved() = 0;             // the window moved on the screen
  virtual void navigate(std::string_view address) = 0;
  // The check for the probe request numbered `request` ended (start_probe_checked_message).
  virtual void start_probe_checked(WPARAM request, start_probe_outcome outcome) = 0;
  // Shows the script dialog numbered `dialog` (script_dialog_message) and hands the page the
  // answer; the window (and this object) may be gone when it returns.
  virtual void show_script_dialog(WPARAM dialog) = 0;
  // The web view's recovery step is due (webview_recovery_message, webview_recovery_timer); the
  // window (and this object) may be gone when it returns.
  virtual void recovery_due() = 0;
  // WM_TIMER of one of the web view's timers (webview_recovery_timer, webview_leave_timer).
  virtual void timer_elapsed(UINT_PTR timer) = 0;
  // The user closes the window (WM_CLOSE): true when it may close now. Otherwise the page's
  // beforeunload asks first, through the shell's dialog: "Leave", a page without a handler, or
  // a page that has not answered within leave_answer_limit send WM_CLOSE again, which then
  // closes; "Stay" keeps the window and the page. The session's end does not ask.
  virtual bool ask_to_close() = 0;
  // Runs the work of one webview_after_event_message.
  virtual void run_after_event() = 0;
  // Closes the web view and waits, up to the settings' bound, for the browser process to end.
  virtual void close() = 0;
};

using webview_result = std::variant<std::unique_ptr<embedded_webview>, std::string>;

// The web-view runtime this build can use: the installed WebView2 runtime's version as `loader`
// (the settings' loader module) reports it; always nothing in a build without the adapter, which
// so takes the missing-runtime path.
[[nodiscard]] std::optional<std::wstring> usable_webview_runtime(const std::wstring& loader);

// Creates the web view in `window`'s client area and starts loading the first address; waits
// (dispatching messages) until the runtime has answered. The error text on failure.
[[nodiscard]] webview_result create_embedded_webview(HWND window, webview_settings settings);

}  // namespace qelto::platform::windows
