// Full screen for the GTK window: the till mode opens it full screen (no frame), F11 leaves and
// enters full screen in any mode, and a page's own full screen (the Fullscreen API, which WebKit
// serves by making the window full screen) ends without taking the window out of a full screen
// that the window had before.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// Call before the window is first presented, so that it maps full screen.
void attach_fullscreen(GtkWindow* window, WebKitWebView* view, bool start_fullscreen);

}  // namespace qelto::platform::gtk
