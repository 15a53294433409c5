// Each web view's hold on the probe after the start address failed to load in it
// (src/webview/failed_start_hold.hpp says why): the view owns it, the load-failed hook sets it,
// and the probe spends it.
#pragma once

#include <webkit/webkit.h>

#include "src/webview/failed_start_hold.hpp"

namespace qelto::platform::gtk {

// Gives `view` a hold of its own, cleared whenever a top-level http or https page commits in
// it: the page's own load got an answer.
void attach_start_load_hold(WebKitWebView* view);

// The hold of `view`; null for a view without one.
[[nodiscard]] failed_start_hold* start_load_hold_of(WebKitWebView* view);

}  // namespace qelto::platform::gtk
