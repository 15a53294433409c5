// The page bridge on WebKitGTK: a script message handler with a reply, answered by the shell's
// grant check.
#pragma once

#include <webkit/webkit.h>

#include <span>
#include <string>

#include "src/platform/linux/window_module.hpp"
#include "src/webview/interface_types.hpp"

namespace qelto::platform::gtk {

// Registers the bridge's handler on `manager` for the pages of `view`. Each call is answered
// with the grant check's answer text against `grants`; the page address is the view's current
// address. `app` and the table must outlive the view.
void attach_page_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        application_handle& app, std::span<const config::grant> grants,
                        const shell_services& services, std::string window_label,
                        std::string webview_label);

}  // namespace qelto::platform::gtk
