/*
 * Ties a failed_start_hold to a web view's lifetime by storing it as object data under one key,
 * and passes it each http or https commit of that view. Lookups go through the same key.
 */
#include "src/platform/linux/start_load_hold.hpp"

#include <cstring>

namespace qelto::platform::gtk {
namespace {

constexpr const char* hold_key = "qelto-start-load-hold";

// An about: or data: commit is no answer of the network; a built-in page is the shell's own.
bool is_network_page(const char* address) {
  return address != nullptr &&
         (std::strncmp(address, "https:", 6) == 0 || std::strncmp(address, "http:", 5) == 0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // By the commit, redirects have been followed, so the address tested is the one that answered.
  if (event != WEBKIT_LOAD_COMMITTED || !is_network_page(webkit_web_view_get_uri(view))) return;
  static_cast<failed_start_hold*>(data)->start_load_answered();
}

}  // namespace

void attach_start_load_hold(WebKitWebView* view) {
  auto* hold = new failed_start_hold;
  // Attach once per view: setting the key again would delete the earlier hold while its signal
  // handler still points to it.
  g_object_set_data_full(G_OBJECT(view), hold_key, hold,
                         [](gpointer data) { delete static_cast<failed_start_hold*>(data); });
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), hold);
}

failed_start_hold* start_load_hold_of(WebKitWebView* view) {
  return static_cast<failed_start_hold*>(g_object_get_data(G_OBJECT(view), hold_key));
}

}  // namespace qelto::platform::gtk
