// Leaving with unsaved work: closing the window first runs the page's `beforeunload`.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <string>

namespace qelto::platform::gtk {

// Long enough for a page's handler; short enough that a page that never answers (or a web
// process that hangs) cannot keep the window open.
inline constexpr std::chrono::milliseconds leave_answer_limit{4000};

// Connect before the window's other close handlers. The window's close request goes to the page
// first (webkit_web_view_try_close): when it lets the window go, or when the user chooses
// "Leave" in the engine's own confirmation, the request is made again and passes on to the next
// handler; when the user chooses "Stay", the window stays. A page that has neither let it go
// nor asked the user within `limit` is left. Script dialogs (alert, confirm, prompt and the
// confirmation) are titled `title` instead of the engine's "JavaScript - <address>".
void confirm_leaving(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit,
                     std::string title);

}  // namespace qelto::platform::gtk
