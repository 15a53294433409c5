// The two hooks the main window's web view calls. The platform layer forwards the target text;
// each hook's owner (a lambda built by the setup step) holds its own copies of the application
// handle and of the parsed start address and passes them in.
#pragma once

#include <string_view>

#include "src/url/url.hpp"
#include "src/webview/interface_types.hpp"

namespace qelto::policy {

// Before every top-level navigation of the main window. True lets it proceed. A refused target
// goes to open_external and the navigation is cancelled. A target text the URL parser rejects
// is cancelled and handed to nobody: letting it through would bypass the policy.
[[nodiscard]] bool navigation_hook(application_handle& app, const url::url& start,
                                   std::string_view target_text);

// On every request for a new window; the platform refuses the new window itself, whatever this
// does. An allowed target is loaded into the window labelled "main" (when it exists; the load's
// result is ignored), a refused one goes to open_external, an unparsable one is dropped.
void new_window_hook(application_handle& app, const url::url& start, std::string_view target_text);

}  // namespace qelto::policy
