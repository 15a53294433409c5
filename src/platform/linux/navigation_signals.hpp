// Feeds the web view's navigation decisions and window-creation requests to the shell's hooks.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

namespace qelto::platform::gtk {

// Navigations of `view` go to `navigation_hook` (true: use, false: ignore); WebKitGTK does not
// tell a frame's navigation from the page's, so those inside frames go there too. New-window
// decisions and "create" requests go to `new_window_hook` and are always refused: no new web
// view is ever made. The view owns the hooks from here on.
void attach_navigation_hooks(WebKitWebView* view,
                             std::function<bool(std::string_view)> navigation_hook,
                             std::function<void(std::string_view)> new_window_hook);

}  // namespace qelto::platform::gtk
