/*
 * Turns load errors into the shell's failure terms and lets a hook replace WebKit's error page.
 * When a load fails, the signal handler passes the error through failure_of, which relies on
 * cause_of, and hands the result to the hook; on a yes it tells the view's start hold, if there is
 * one, before it loads the first page. The hook and the address live in one heap object that the
 * signal handler only reads.
 */
#include "src/platform/linux/load_failures.hpp"

#include <utility>

#include "src/platform/linux/start_load_hold.hpp"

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
  // A no from the hook returns FALSE, which leaves the failure to WebKit's default handling. A
  // missing address reaches the hook as an empty text.
  if (!handler.hook(failing_uri != nullptr ? failing_uri : "", failure_of(error))) return FALSE;
  // The bootstrap page's first ask is told "unreachable" without a check, so that it shows its
  // offline screen rather than coming straight back here.
  if (failed_start_hold* hold = start_load_hold_of(view)) hold->start_load_failed();
  webkit_web_view_load_uri(view, handler.first_page.c_str());
  return TRUE;  // no error page
}

void release_handler(gpointer data) {
  delete static_cast<failed_load_handler*>(data);
}

}  // namespace

load_failure_cause cause_of(const GError* error) {
  using cause = load_failure_cause;
  if (error == nullptr) return cause::unknown;
  // Error codes are unique only within their domain, so the domain is compared before the code is
  // read.
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return cause::cancelled;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return cause::unsupported_content;
      default:
        return cause::transport_error;
    }
  }
  // The navigation policy's refusals, and responses it turned into downloads.
  if (error->domain == WEBKIT_POLICY_ERROR) return cause::blocked_by_policy;
  if (error->domain == WEBKIT_DOWNLOAD_ERROR) return cause::turned_into_download;
  if (error->domain == WEBKIT_MEDIA_ERROR) return cause::unsupported_content;
  if (error->domain == G_TLS_ERROR) return cause::tls_failure;
  if (error->domain == G_RESOLVER_ERROR) return cause::name_not_resolved;
  // Codes that say more than a broken transfer get their own cause: G_IO_ERROR_HOST_UNREACHABLE
  // gives cannot_connect, while G_IO_ERROR_FAILED falls to the default, transport_error.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return cause::cancelled;
      case G_IO_ERROR_TIMED_OUT:
        return cause::timed_out;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return cause::cannot_connect;
      case G_IO_ERROR_CONNECTION_CLOSED:
        return cause::connection_lost;
      default:
        return cause::transport_error;
    }
  }
  return cause::transport_error;
}

load_failure failure_of(const GError* error) {
  return classify_load_failure(cause_of(error));
}

void attach_load_failed_hook(WebKitWebView* view,
                             std::function<bool(std::string_view, load_failure)> hook,
                             std::string first_page) {
  auto* handler = new failed_load_handler{std::move(hook), std::move(first_page)};
  // The view's data owns the handler; the signal connection below only borrows it and has no
  // destroy function of its own.
  g_object_set_data_full(G_OBJECT(view), "qelto-load-failed-hook", handler, release_handler);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handler);
}

}  // namespace qelto::platform::gtk
