#include "src/platform/linux/load_failures.hpp"

#include <utility>

namespace qelto::platform::gtk {
namespace {

struct failed_load_handler {
  std::function<bool(std::string_view, load_failure)> hook;
  std::string first_page;
};

// WebKitWebView's "load-failed" is emitted for the main frame's load only.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* failing_uri,
                        GError* error, gpointer data) {
  const auto& handler = *static_cast<const failed_load_handler*>(data);
  if (!handler.hook(failing_uri != nullptr ? failing_uri : "", failure_of(error))) return FALSE;
  webkit_web_view_load_uri(view, handler.first_page.c_str());
  return TRUE;  // no error page
}

void release_handler(gpointer data) {
  delete static_cast<failed_load_handler*>(data);
}

}  // namespace

load_failure failure_of(const GError* error) {
  if (error == nullptr) return load_failure::other;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return load_failure::other;
      default:
        return load_failure::network;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_MEDIA_ERROR) {
    return load_failure::other;
  }
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
    return load_failure::other;
  }
  return load_failure::network;
}

void attach_load_failed_hook(WebKitWebView* view,
                             std::function<bool(std::string_view, load_failure)> hook,
                             std::string first_page) {
  auto* handler = new failed_load_handler{std::move(hook), std::move(first_page)};
  g_object_set_data_full(G_OBJECT(view), "qelto-load-failed-hook", handler, release_handler);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handler);
}

}  // namespace qelto::platform::gtk
