// The web view's context menu without any item that would load or download an address past the
// navigation policy ("Open Link in New Window", "Download Linked File", "Download Image" and the
// like): only the editing items, Back, Forward, Stop, Reload and the copy items remain.
#pragma once

#include <webkit/webkit.h>

namespace qelto::platform::gtk {

void attach_context_menu_filter(WebKitWebView* view);

}  // namespace qelto::platform::gtk
