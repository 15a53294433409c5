// The window module's entry point (see src/platform/linux/window_module.hpp).
#include <gtk/gtk.h>

#include "src/platform/linux/application_gtk.hpp"
#include "src/platform/linux/window_module.hpp"

extern "C" __attribute__((visibility("default"))) qelto::platform::application*
qelto_create_window_application(qelto::platform::gtk::window_module_options options,
                                std::string& error) {
  // Unlike gtk_init, which ends the process when no display opens, this check returns false, so
  // the caller can report the error.
  if (!gtk_init_check()) {
    error = "unable to open the display";
    return nullptr;
  }
  // Ownership passes to the caller.
  return new qelto::platform::gtk::application_gtk(std::move(options));
}
