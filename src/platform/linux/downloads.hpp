// Downloads of the network session: saved in the user's download folder under the page's
// suggested name made plain (src/webview/download_names.hpp), never over an existing file, and
// announced by a desktop notification of the application once finished; one that cannot be
// saved says why, in a notification and on standard error.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// `app` sends the notifications; it outlives the session.
void attach_downloads(WebKitNetworkSession* session, GApplication* app);

}  // namespace qelto::platform::gtk
