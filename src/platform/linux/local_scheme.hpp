// The local origin: every request with the local page scheme is answered by the page request.
#pragma once

#include <webkit/webkit.h>

#include "src/platform/linux/window_module.hpp"

namespace qelto::platform::gtk {

// Registers the local page scheme on `web_context`, answered by `serve_page` from `pages`, as a
// secure and CORS-enabled scheme so that its pages may fetch the start address. `pages` must
// outlive `web_context`.
void register_local_scheme(WebKitWebContext* web_context, const pages::page_table& pages,
                           decltype(shell_services::serve_page_request) serve_page);

}  // namespace qelto::platform::gtk
