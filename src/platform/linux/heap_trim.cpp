/*
 * Hands the allocator's free memory back to the system through a one-shot load handler on the
 * view, which arms a one-shot, low-priority timer.
 */
#include "src/platform/linux/heap_trim.hpp"

#include <malloc.h>

#include "config/local_origin.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::gtk {
namespace {

constexpr guint settle_time_s = 5;

gboolean trim_heap(gpointer) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* address = webkit_web_view_get_uri(view);
  if (event != WEBKIT_LOAD_FINISHED || address == nullptr ||
      is_local_origin_page(address, config::local_page_scheme)) {
    return;
  }
  // Disconnecting here makes the trim a one-time matter, as later loads no longer arrive. The
  // match needs the same function and the same null data as the connect call.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_load_changed), nullptr);
  g_timeout_add_seconds_full(G_PRIORITY_LOW, settle_time_s, trim_heap, nullptr, nullptr);
}

}  // namespace

void trim_heap_after_first_page(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
}

}  // namespace qelto::platform::gtk
