// The web view inside a window, as the Win32 layer sees it. webview2_adapter.cpp implements it
// over the WebView2 SDK; builds without the SDK get webview2_unavailable.cpp instead.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/pages/page_table.hpp"
#include "src/platform/platform.hpp"

namespace qelto::platform::windows {

struct webview_settings {
  std::string label;
  std::wstring data_folder;        // the profile
  std::wstring browser_arguments;  // for the runtime's browser process
  rgba_colour background{};
  std::string first_address;  // absolute, under the local origin
  std::function<bool(std::string_view target)> navigation_hook;
  std::function<void(std::string_view target)> new_window_hook;
  // Each failed top-level load: true loads the first address in place of the error page.
  std::function<bool(std::string_view address, load_failure why)> load_failed_hook;
  const pages::page_table* pages = nullptr;   // answers every request under the local page host
  std::vector<std::string> document_scripts;  // run at the start of every document, in order
  // A page-bridge call's text and the calling page's address in; the answer's text out.
  std::function<std::string(std::string_view call, std::string_view page_address)> bridge;
};

class embedded_webview {
 public:
  virtual ~embedded_webview() = default;
  virtual void set_bounds(const RECT& client_area) = 0;
  virtual void navigate(std::string_view address) = 0;
};

using webview_result = std::variant<std::unique_ptr<embedded_webview>, std::string>;

// The web-view runtime this build can use: the installed WebView2 runtime's version with the
// adapter; always nothing in a build without the SDK, which so takes the missing-runtime path.
[[nodiscard]] std::optional<std::wstring> usable_webview_runtime();

// Creates the web view in `window`'s client area and starts loading the first address; waits
// (dispatching messages) until the runtime has answered. The error text on failure.
[[nodiscard]] webview_result create_embedded_webview(HWND window, webview_settings settings);

}  // namespace qelto::platform::windows
