// The connections to the start address, opened while the bootstrap page is still starting.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

namespace qelto::platform::gtk {

// Has the engine's network process open two connections to the start address's origin now, so
// that the shell's check for the bootstrap page's probe and the navigation after it each find one
// ready (a new connection costs one and a half round trips, and the TLS handshake one more).
// WebKitGTK has no call for this: a load asked for through the API makes the engine connect to
// the address at once, before any request, so a view that shares `view`'s web process asks for
// the address and stops at once. No request is sent and no page is loaded; where the address does
// not answer, nothing happens.
void open_connection_early(WebKitWebView* view, std::string_view start_address);

}  // namespace qelto::platform::gtk
