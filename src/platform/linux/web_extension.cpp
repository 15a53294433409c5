// The web-process extension: runs inside each WebKitWebProcess. It finds the requests of the
// top-level document among all the page's requests, cancels those that the navigation policy
// refuses before they leave the process, and reports every one to the window module, whose
// navigation hook decides and hands off. Requests of frames and subresources pass untouched.
#include <webkit/webkit-web-process-extension.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/platform/linux/shared_memory_exposure.hpp"
#include "src/platform/linux/top_level_navigation.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/url/url.hpp"

namespace qelto::platform::gtk {
namespace {

struct page_watch {
  WebKitWebProcessExtension* extension;  // lives as long as the web process
  std::optional<url::url> start;  // none when the start text did not parse: nothing is allowed
  // The address the top-level document's request was last sent to, to recognise its redirects.
  std::string main_request;
};

bool is_allowed_at_top(const page_watch& watch, std::string_view target) {
  if (!watch.start) return false;
  const url::parse_result parsed = url::parse(target);
  return parsed && policy::is_allowed(parsed.value(), *watch.start);
}

// Through the web context, not the page: a page that WebKit loads in a new web process (a
// navigation to another site) cannot reach its view before it is shown.
void report(const page_watch& watch, std::string_view target, bool cancelled) {
  const std::string text(target);
  WebKitUserMessage* message = webkit_user_message_new(
      top_level_navigation_message,
      g_variant_new(top_level_navigation_type, text.c_str(), cancelled ? TRUE : FALSE));
  webkit_web_process_extension_send_message_to_context(watch.extension, message, nullptr, nullptr,
                                                       nullptr);
}

// The top-level document's request: its address is the page's address (WebKit sets that when
// the main frame's load starts, before the request is sent; a reload keeps it), or it follows a
// redirect of the previous one. A subresource that asks for the page's own address counts too;
// its verdict is the page's, which was allowed.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer data) {
  auto& watch = *static_cast<page_watch*>(data);
  const char* target = webkit_uri_request_get_uri(request);
  if (target == nullptr) return FALSE;
  const std::string_view address(target);
  bool top_level = false;
  if (redirected_response != nullptr) {
    const char* from = webkit_uri_response_get_uri(redirected_response);
    top_level = from != nullptr && !watch.main_request.empty() && watch.main_request == from;
  } else {
    const char* page_address = webkit_web_page_get_uri(page);
    top_level = page_address != nullptr && address == page_address;
  }
  if (!top_level) return FALSE;

  watch.main_request = address;
  const bool allowed = is_allowed_at_top(watch, address);
  report(watch, address, !allowed);
  if (!allowed) {
    webkit_uri_request_set_uri(request, std::string(cancelled_navigation_address).c_str());
  }
  return FALSE;
}

// An about: address loads without a request, so its navigation is reported when the main
// frame's load starts (the page's address changes to it then).
void on_page_address(WebKitWebPage* page, GParamSpec*, gpointer data) {
  const char* address = webkit_web_page_get_uri(page);
  if (address == nullptr) return;
  const url::parse_result parsed = url::parse(address);
  if (parsed && parsed.value().scheme() == "about") {
    report(*static_cast<const page_watch*>(data), address, false);
  }
}

// Deprecated since WebKitGTK 2.50 for site isolation, where a page's main frame may live in
// another process; without site isolation (the default) it is always in the page's own.
WebKitFrame* main_frame_of(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Counted in a script world of the extension's own, which the page's scripts cannot reach.
bool top_level_document_has_frames(WebKitWebPage* page) {
  static WebKitScriptWorld* const world = webkit_script_world_new();
  JSCContext* context = webkit_frame_get_js_context_for_script_world(main_frame_of(page), world);
  if (context == nullptr) return true;  // unknown: the caller must not assume none
  JSCValue* count = jsc_context_evaluate(context, "window.length", -1);
  const bool has_frames = count == nullptr || jsc_value_to_int32(count) != 0;
  if (count != nullptr) g_object_unref(count);
  g_object_unref(context);
  return has_frames;
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), has_frames_message) != 0) return FALSE;
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(
          has_frames_message,
          g_variant_new(has_frames_type, top_level_document_has_frames(page) ? TRUE : FALSE)));
  return TRUE;
}

void release_watch(gpointer data) {
  delete static_cast<page_watch*>(data);
}

struct extension_data {
  WebKitWebProcessExtension* extension;
  std::string start_text;
};

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer data) {
  const auto& settings = *static_cast<const extension_data*>(data);
  auto* watch = new page_watch{settings.extension, std::nullopt, {}};
  url::parse_result start = url::parse(settings.start_text);
  if (start) watch->start = std::move(start).value();
  g_object_set_data_full(G_OBJECT(page), "qelto-page-watch", watch, release_watch);
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), watch);
  g_signal_connect(page, "notify::uri", G_CALLBACK(on_page_address), watch);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace
}  // namespace qelto::platform::gtk

extern "C" __attribute__((visibility("default"))) void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                       GVariant* user_data) {
  using qelto::platform::gtk::extension_data;
  qelto::platform::gtk::expose_shared_memory_where_isolated();
  // Lives as long as the web process.
  auto* data = new extension_data{extension, {}};
  if (user_data != nullptr &&
      g_variant_is_of_type(user_data,
                           G_VARIANT_TYPE(qelto::platform::gtk::web_extension_data_type))) {
    const char* start = nullptr;
    g_variant_get(user_data, "(&s)", &start);
    data->start_text = start;
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(qelto::platform::gtk::on_page_created),
                   data);
}
