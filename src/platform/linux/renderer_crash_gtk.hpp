// The main window's web view after its web process ends (src/webview/renderer_recovery.hpp
// decides).
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace qelto::platform::gtk {

// On WebKitWebView::web-process-terminated (a crash, or the engine's memory limit): reload the
// page shown, or load `bootstrap_page` when the previous end was less than a minute before.
void attach_renderer_crash_recovery(WebKitWebView* view, std::string bootstrap_page);

}  // namespace qelto::platform::gtk
