// The window's word that what the app stores does not last: a bar above the web view, in the
// product's words, which the user may dismiss; the app goes on working.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace qelto::platform::gtk {

// A vertical box holding the bar and, below it, `view`, which fills the rest.
[[nodiscard]] GtkWidget* with_storage_banner(GtkWidget* view, std::string_view product_name,
                                             std::string_view data_folder);

}  // namespace qelto::platform::gtk
