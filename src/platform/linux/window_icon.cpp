#include "src/platform/linux/window_icon.hpp"

#include <gtk/gtk.h>

namespace qelto::platform::gtk {

void install_default_window_icon() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), window_icon_theme_root);
  gtk_window_set_default_icon_name(window_icon_name);
}

}  // namespace qelto::platform::gtk
