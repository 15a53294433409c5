// The web-process extension: runs inside each WebKitWebProcess, the one place that stops a
// refused navigation. It finds the requests of the top-level document among all the page's
// requests, cancels those that the navigation policy refuses before they leave the process (in a
// page without frames, before the engine starts loading), and reports every one to the window
// module, whose navigation hook decides and hands off. Requests of frames and subresources pass
// untouched.
#include <webkit/webkit-web-process-extension.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/platform/linux/foreign_embedding.hpp"
#include "src/platform/linux/top_level_navigation.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/url/url.hpp"

namespace qelto::platform::gtk {
namespace {

struct page_watch {
  WebKitWebProcessExtension* extension;  // lives as long as the web process
  std::optional<url::url> start;  // none when the start text did not parse: nothing is allowed
  // The document address (parsed, serialised, no fragment) that the top-level document's
  // request was last sent to, to recognise its redirects.
  std::string main_request;
};

// Addresses compared as the parser serialises them and without their fragment: a redirect's
// response may name its request's address in another spelling, or without the fragment.
std::string comparable(std::string_view address) {
  const url::parse_result parsed = url::parse(address);
  return std::string(document_address(parsed ? parsed.value().href() : address));
}

bool is_allowed_at_top(const page_watch& watch, std::string_view target) {
  if (!watch.start) return false;
  const url::parse_result parsed = url::parse(target);
  return parsed && policy::is_allowed(parsed.value(), *watch.start);
}

// Through the web context, not the page: a page that WebKit loads in a new web process (a
// navigation to another site) cannot reach its view before it is shown.
void report(const page_watch& watch, std::string_view target, bool cancelled,
            const char* referrer = nullptr) {
  const std::string text(target);
  WebKitUserMessage* message = webkit_user_message_new(
      top_level_navigation_message,
      g_variant_new(top_level_navigation_type, text.c_str(), cancelled ? TRUE : FALSE,
                    referrer != nullptr ? referrer : ""));
  webkit_web_process_extension_send_message_to_context(watch.extension, message, nullptr, nullptr,
                                                       nullptr);
}

bool is_top_level_request(const page_watch& watch, WebKitWebPage* page, std::string_view target,
                          WebKitURIResponse* redirected_response) {
  if (redirected_response != nullptr) {
    const char* from = webkit_uri_response_get_uri(redirected_response);
    return from != nullptr && !watch.main_request.empty() && watch.main_request == comparable(from);
  }
  const char* page_address = webkit_web_page_get_uri(page);
  return page_address != nullptr && comparable(target) == comparable(page_address);
}

// The top-level document's request: its address is the page's address (WebKit sets that when
// the main frame's load starts, before the request is sent; a reload keeps it), or it follows a
// redirect of the previous one. A subresource that asks for the page's own address counts too;
// its verdict is the page's, which was allowed. In a page with frames, only here can the
// top-level document's navigation be told from theirs, before its request leaves the process.
gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer data) {
  auto& watch = *static_cast<page_watch*>(data);
  const char* target = webkit_uri_request_get_uri(request);
  if (target == nullptr) return FALSE;
  const std::string_view address(target);
  if (!is_top_level_request(watch, page, address, redirected_response)) return FALSE;

  watch.main_request = comparable(address);
  const bool allowed = is_allowed_at_top(watch, address);
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  // A redirect goes on from a navigation that was judged already.
  report(watch, address, !allowed,
         headers != nullptr && redirected_response == nullptr
             ? soup_message_headers_get_one(headers, "Referer")
             : nullptr);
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

// A navigation that the UI process is asked about, before the engine starts loading it. Only in
// a page without frames is it surely the top-level document's; there a refused one is reported
// and stopped now. Everything else goes on to the request check (on_send_request).
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), navigation_question_message) != 0) {
    return FALSE;
  }
  const auto& watch = *static_cast<const page_watch*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool stop = false;
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(navigation_question_type))) {
    const char* target = nullptr;
    g_variant_get(parameters, "(&s)", &target);
    stop = !is_allowed_at_top(watch, target) && !top_level_document_has_frames(page);
    if (stop) report(watch, target, true);
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(navigation_question_message,
                                       g_variant_new(navigation_answer_type, stop ? TRUE : FALSE)));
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
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), watch);
}

}  // namespace
}  // namespace qelto::platform::gtk

extern "C" __attribute__((visibility("default"))) void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                       GVariant* user_data) {
  using qelto::platform::gtk::extension_data;
  // The engine's shared memory (its option useSharedArrayBuffer) stays off in every web process.
  // It can only be switched for a whole process, before its first script, and nothing tells a
  // process, when it starts, whether it will hold a cross-origin-isolated document: processes
  // start ahead of the navigation that uses them, or are used again. Switched on everywhere, it
  // would let any document, isolated or not, share WebAssembly memory between threads.
  qelto::platform::gtk::report_foreign_embedding();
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
