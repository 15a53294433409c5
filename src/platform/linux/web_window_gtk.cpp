#include "src/platform/linux/web_window_gtk.hpp"

#include <string>

namespace qelto::platform::gtk {

void web_window_gtk::load_url(std::string_view address) {
  webkit_web_view_load_uri(view_, std::string(address).c_str());
}

void web_window_gtk::restore() {
  gtk_window_unminimize(window_);
}

void web_window_gtk::show() {
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
}

// Raises the window and asks the window manager for the input focus.
void web_window_gtk::focus() {
  gtk_window_present(window_);
}

}  // namespace qelto::platform::gtk
