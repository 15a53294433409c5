// Which document started a navigation of the top-level document, or a frame's download, as far
// as the engine tells: the referrer that it sent (a script can leave it out, never forge it),
// against the top-level document shown and the documents that the web process reports below a
// frame of another origin (src/platform/linux/foreign_embedding.hpp).
#pragma once

#include <webkit/webkit.h>

#include "src/webview/frame_navigation.hpp"

namespace qelto::platform::gtk {

// To be attached before the checks that ask initiator_of about `view`.
void attach_foreign_frames(WebKitWebView* view);

// `referrer`: the Referer header's value, none or empty when the request carried none.
[[nodiscard]] navigation_initiator initiator_of(WebKitWebView* view, const char* referrer);

}  // namespace qelto::platform::gtk
