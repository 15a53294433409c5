// The browser keys that WebView2 enables by default, for the GTK window: F5 and Ctrl+R reload;
// Alt+Left, Alt+Right and the mouse's back and forward buttons go back and forward; Ctrl+P
// prints; Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom. Nothing else (no developer tools,
// no find bar).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// Keys reach the window after the page has had them: a page that takes a key (prevents its
// default action) keeps it, as in WebView2. Alt+Left and Alt+Right, which the web view would
// keep for scrolling, and the mouse buttons come to the window first.
void attach_browser_keys(GtkWindow* window, WebKitWebView* view);

}  // namespace qelto::platform::gtk
