// The running application object on Windows: its windows by label, the system opener, and the
// fixed context it owns for the life of the process.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "src/platform/fixed_context.hpp"
#include "src/platform/platform.hpp"
#include "src/platform/windows/embedded_webview.hpp"

namespace qelto::platform::windows {

class window_win32;

class application_win32 : public application {
 public:
  // `webview_loader`: the module that makes the web views' environment (WebView2's loader).
  explicit application_win32(fixed_context context,
                             std::wstring webview_loader = L"WebView2Loader.dll");
  ~application_win32() override;

  std::optional<std::string> create_window(window_spec options) override;
  web_window* find_window(std::string_view label) override;
  void open_with_system(std::string_view address) override;

  [[nodiscard]] const fixed_context& context() const override { return *context_; }

  // Called once the last window has begun its close: from then on the process is on its way out.
  void when_leaving(std::function<void()> hook) { leaving_hook_ = std::move(hook); }

  // Called by a window as its close begins, before its web view closes; when no window is left
  // open, the leaving hook runs, once.
  void window_closing(const std::string& label);
  // Called by a window as it is destroyed; the last one ends the event loop.
  void window_destroyed(const std::string& label);

 private:
  std::unique_ptr<const fixed_context> context_;
  std::wstring webview_loader_;
  HICON default_icon_ = nullptr;
  std::map<std::string, std::unique_ptr<window_win32>, std::less<>> windows_;
  std::set<std::string, std::less<>> closing_;
  std::function<void()> leaving_hook_;
};

// The Win32 arguments for WebView2's browser process when a window names none of its own.
inline constexpr wchar_t default_browser_arguments[] =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

}  // namespace qelto::platform::windows
