// The local origin: every request with the local page scheme is answered by the page request.
#pragma once

#include <webkit/webkit.h>

#include "src/shell/fixed_context.hpp"

namespace qelto::platform::gtk {

// Registers the local page scheme on `web_context`, as a secure and CORS-enabled scheme so that
// its pages may fetch the start address. `context` must outlive `web_context`.
void register_local_scheme(WebKitWebContext* web_context, const fixed_context& context);

}  // namespace qelto::platform::gtk
