// Permission requests of the page in the main window, asked and remembered as WebView2 does by
// default: the user is asked in the window, naming the site and the permission, and the answer
// is kept per origin in the site settings.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "src/platform/linux/site_store.hpp"

namespace qelto::platform::gtk {

// Handles `view`'s permission requests and permission-state queries for the camera and
// microphone, notifications, geolocation, clipboard reads, device info, pointer lock and website
// data access. A request is attributed to the top-level document (the engine names no requesting
// frame); when `is_allowed` refuses that document's address against `start_address`, it is
// denied without a question. Answers go to `store`, which must outlive the view; the question
// appears over the view, in `overlay`. Notifications that the page shows bring the window to
// the front when clicked.
void attach_site_permissions(WebKitWebView* view, GtkOverlay* overlay, site_store& store,
                             bool (*is_allowed)(std::string_view, std::string_view),
                             std::string start_address);

// Tells `context`'s web processes the notification answers kept in `store`, as each starts, so
// that `Notification.permission` agrees with them; `store` must outlive the context's use.
void share_notification_answers(WebKitWebContext* context, const site_store& store);

}  // namespace qelto::platform::gtk
