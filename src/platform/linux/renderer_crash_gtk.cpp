/*
 * Records when the view's web process ended in a history kept with the view, then loads a page
 * again, chosen by the history's verdict and the address shown.
 */
#include "src/platform/linux/renderer_crash_gtk.hpp"

#include <chrono>
#include <utility>

#include "src/webview/renderer_recovery.hpp"

namespace qelto::platform::gtk {
namespace {

struct crash_recovery {
  std::string bootstrap_page;
  renderer_end_history ends;
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // The shell never ends the web process itself.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& recovery = *static_cast<crash_recovery*>(data);
  const renderer_recovery action = recovery.ends.ended(std::chrono::steady_clock::now());
  const char* shown = webkit_web_view_get_uri(view);
  // A view with a null or empty address has nothing to reload, so it gets the bootstrap page
  // whatever the verdict.
  if (action == renderer_recovery::reload_page && shown != nullptr && *shown != '\0') {
    webkit_web_view_reload(view);  // in a new web process
  } else {
    webkit_web_view_load_uri(view, recovery.bootstrap_page.c_str());
  }
}

void release_recovery(gpointer data) {
  delete static_cast<crash_recovery*>(data);
}

}  // namespace

void attach_renderer_crash_recovery(WebKitWebView* view, std::string bootstrap_page) {
  auto* recovery = new crash_recovery{std::move(bootstrap_page), {}};
  // The view frees the record when it goes itself, so the handler's pointer lasts as long as the
  // view.
  g_object_set_data_full(G_OBJECT(view), "qelto-crash-recovery", recovery, release_recovery);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery);
}

}  // namespace qelto::platform::gtk
