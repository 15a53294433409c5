// Builds without the adapter (QELTO_WITHOUT_WEBVIEW2): the window layer is complete, and its web
// view reports the runtime as missing, so that the window takes the missing-runtime dialog path.
#include "src/platform/windows/embedded_webview.hpp"

namespace qelto::platform::windows {

std::optional<std::wstring> usable_webview_runtime(const std::wstring&) {
  return std::nullopt;
}

webview_result create_embedded_webview(HWND, webview_settings) {
  return std::string("this build has no WebView2 adapter (built without the WebView2 SDK)");
}

}  // namespace qelto::platform::windows
