// The zoom level per origin, remembered across restarts as WebView2 does: each page is shown at
// the level last chosen for its origin.
#pragma once

#include <webkit/webkit.h>

#include "src/platform/linux/site_store.hpp"

namespace qelto::platform::gtk {

// `store` must outlive `view`.
void attach_site_zoom(WebKitWebView* view, site_store& store);

}  // namespace qelto::platform::gtk
