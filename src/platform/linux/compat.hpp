// The GTK 4 and WebKitGTK 6.0 releases this layer builds with, and the one place that deals with
// their differences.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#if !GTK_CHECK_VERSION(4, 6, 0)
#error "GTK 4.6 or later is needed"
#endif
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is needed (script messages with a reply)"
#endif

namespace qelto::platform::gtk::compat {

inline void load_css(GtkCssProvider* provider, const char* css) {
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(provider, css);
#else
  gtk_css_provider_load_from_data(provider, css, -1);
#endif
}

}  // namespace qelto::platform::gtk::compat
