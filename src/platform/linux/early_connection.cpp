#include "src/platform/linux/early_connection.hpp"

#include <string>

namespace qelto::platform::gtk {

void open_connection_early(WebKitWebView* view, std::string_view start_address) {
  const std::string address(start_address);
  // Two: the shell's check of the start address goes through the same pool and takes one, which
  // ends when the check is cancelled once it has its answer; the other waits for the navigation.
  for (int connection = 0; connection < 2; ++connection) {
    // Created with the view as its related view: it shares that view's web process, context and
    // network session, so no other web process starts and the connection lands in the pool the
    // view's loads use.
    auto* scout =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
    g_object_ref_sink(scout);
    webkit_web_view_load_uri(scout, address.c_str());
    // Stopped before the web process sees the load: only the engine's own early connection
    // remains.
    webkit_web_view_stop_loading(scout);
    g_object_unref(scout);
  }
}

}  // namespace qelto::platform::gtk
