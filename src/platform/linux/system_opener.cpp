#include "src/platform/linux/system_opener.hpp"

#include <gio/gio.h>

#include <string>

namespace qelto::platform::gtk {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer) {
  // Finishing releases the operation; whether a handler started does not matter.
  g_app_info_launch_default_for_uri_finish(result, nullptr);
}

}  // namespace

void open_with_default_handler(std::string_view address) {
  g_app_info_launch_default_for_uri_async(std::string(address).c_str(), nullptr, nullptr,
                                          on_launched, nullptr);
}

}  // namespace qelto::platform::gtk
