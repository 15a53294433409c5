// Builds without the WebView2 SDK: the window layer is complete, but no web view can be made.
#include "src/platform/windows/embedded_webview.hpp"

namespace qelto::platform::windows {

webview_result create_embedded_webview(HWND, webview_settings) {
  return std::string("this build has no WebView2 adapter (built without the WebView2 SDK)");
}

}  // namespace qelto::platform::windows
