// The test probe inside the window module (see src/platform/linux/test_probe.hpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// Reports the view's loads and paints and answers commands on standard input.
void attach_test_probe(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window);

}  // namespace qelto::platform::gtk
