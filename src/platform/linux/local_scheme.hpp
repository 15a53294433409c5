// The local origin: every request with the local page scheme is answered by the page request,
// except the bootstrap page's probe of the start address (src/webview/start_probe.hpp).
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "src/platform/linux/window_module.hpp"

namespace qelto::platform::gtk {

// Registers the local page scheme on `web_context`, answered by `serve_page` from `pages`, as a
// secure and CORS-enabled scheme. Its probe path asks `start_address` through `session` (which
// outlives `web_context`), as `user_agent`; the first check starts now, so that its answer is
// ready when the bootstrap page asks. `pages` must outlive `web_context`.
void register_local_scheme(WebKitWebContext* web_context, WebKitNetworkSession* session,
                           const pages::page_table& pages,
                           decltype(shell_services::serve_page_request) serve_page,
                           std::string_view start_address, const std::string& user_agent);

}  // namespace qelto::platform::gtk
