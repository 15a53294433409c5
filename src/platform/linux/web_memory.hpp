// How many web processes the shell keeps, and how much memory they may use before the engine
// releases its caches: a till runs the hosted application all day in one window.
#pragma once

#include <webkit/webkit.h>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {

// Bounds for the network processes started from now on; call before the first network session.
void bound_network_process_memory();

// A web context whose web processes release caches under their memory limit and are never
// killed for memory (a kill would reload the page under the user's hands).
[[nodiscard]] gobject_ref<WebKitWebContext> new_bounded_web_context();

// The bootstrap page and the hosted application share the view's first web process. The engine
// would otherwise swap processes on that first cross-site navigation (local scheme to https) and
// then keep a prewarmed spare process for the rest of the session. Process swaps on later
// cross-site navigations (payment, sign-in) are left as the engine does them.
void share_first_process_with_hosted_app(WebKitWebView* view);

}  // namespace qelto::platform::gtk
