/*
 * Answers requests for the local page scheme inside the process. Registration builds one
 * page_server, which the web context then owns, and requests arrive in answer_page_request: a
 * probe address is passed to the prober, and any other address is turned by the serve function
 * into a status, headers and a body, which are repackaged as a WebKit response.
 */
#include "src/platform/linux/local_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "config/local_origin.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/start_probe.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::gtk {
namespace {

struct page_server {
  const pages::page_table* pages;
  decltype(shell_services::serve_page_request) serve;
  std::unique_ptr<start_prober> prober;
};

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& server = *static_cast<const page_server*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri != nullptr && is_start_probe_address(uri, config::local_page_scheme)) {
    server.prober->answer(request);
    return;
  }
  // A request without an address is served as the empty address rather than dropped.
  pages::page_response page = server.serve(*server.pages, uri != nullptr ? uri : "");

  // Taken before the move below, after which the size of page.body can no longer be relied on.
  const auto length = static_cast<gint64>(page.body.size());
  // The stream owns the body's bytes from here on.
  auto* body = new std::string(std::move(page.body));
  // The bytes point straight into the heap string, without a copy. The free function deletes the
  // string when the last reference goes, so a stream still being read after this function returns
  // keeps it alive.
  const glib_bytes bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      body));
  auto stream = gobject_ref<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

  auto response = gobject_ref<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& header : page.headers) {
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    // WebKit takes the content type through its own setter, besides the header list. The
    // comparison ignores case, so "content-type" matches too.
    if (g_ascii_strcasecmp(header.name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), header.value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_scheme(WebKitWebContext* web_context, WebKitNetworkSession* session,
                           const pages::page_table& pages,
                           decltype(shell_services::serve_page_request) serve_page,
                           std::string_view start_address, const std::string& user_agent) {
  const std::string scheme(config::local_page_scheme);
  auto prober =
      std::make_unique<start_prober>(std::string(start_address), user_agent, web_context, session);
  // Has to come before the registration, whose std::move leaves prober empty.
  prober->check_early();
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(), answer_page_request,
      new page_server{&pages, serve_page, std::move(prober)},
      [](gpointer server) { delete static_cast<page_server*>(server); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qelto::platform::gtk
