// Feeds the web view's failed top-level loads to the shell's failed-load hook.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

#include "src/webview/load_failure.hpp"

namespace qelto::platform::gtk {

// Why WebKit says a load failed, in the shell's terms (src/webview/load_failure.hpp classifies it).
[[nodiscard]] load_failure_cause cause_of(const GError* error);
[[nodiscard]] load_failure failure_of(const GError* error);

// On each failed load of `view`, asks `hook`; when it answers true, `first_page` (an absolute
// address) is loaded in place of WebKit's error page, and the view's start load hold
// (start_load_hold.hpp), when it has one, is set. The view owns the hook from here on.
void attach_load_failed_hook(WebKitWebView* view,
                             std::function<bool(std::string_view, load_failure)> hook,
                             std::string first_page);

}  // namespace qelto::platform::gtk
