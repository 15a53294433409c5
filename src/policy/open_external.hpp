// The shell-side road to the system's default handlers.
#pragma once

#include <string_view>

#include "src/url/url.hpp"
#include "src/webview/interface_types.hpp"

namespace qelto::policy {

// True for exactly "http", "https", "mailto" and "tel" (a parsed, lower-case scheme).
[[nodiscard]] bool is_handoff_scheme(std::string_view scheme);

// Hands the target's serialisation to the system's default handler when its scheme is a
// hand-off scheme and the application's hand-off limit (at most three in any two seconds) lets
// it through; does nothing otherwise. The result is ignored.
void open_external(application_handle& app, const url::url& target);

}  // namespace qelto::policy
