// Feeds the web view's navigations and window-creation requests to the shell's hooks.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

namespace qelto::platform::gtk {

// Every top-level navigation of `view` goes to `navigation_hook`, as the web-process extension
// (src/platform/linux/web_extension.cpp) reports it: for each request of the top-level document,
// which the extension has already cancelled when the pure verdict refuses it, and for each
// about: address, which loads without a request and is undone when refused. Navigations inside
// frames proceed without the hook. Each navigation is put to the page's web process first: while
// the page holds no frame, the extension stops and reports a refused one before the engine starts
// loading it. A top-level response is shown only when its request was reported and let in by the
// hook and `is_allowed` accepts it against `start_address`. A top-level navigation that a frame of
// another origin started without the user's action (src/platform/linux/foreign_frames.hpp) goes
// to no hook and is not let in. New-window decisions, "create"
// requests and Ctrl- or Shift-clicks on links go to `new_window_hook`, and no new web view is
// ever made. The view owns the hooks from here on.
void attach_navigation_hooks(WebKitWebView* view,
                             std::function<bool(std::string_view)> navigation_hook,
                             std::function<void(std::string_view)> new_window_hook,
                             bool (*is_allowed)(std::string_view, std::string_view),
                             std::string start_address);

}  // namespace qelto::platform::gtk
