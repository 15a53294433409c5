// The web view's profile: its folders under the identifier, and the web context that serves the
// local origin.
#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/platform/fixed_context.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/window_module.hpp"

namespace qelto::platform::gtk {

struct web_profile {
  gobject_ref<WebKitWebContext> context;
  gobject_ref<WebKitNetworkSession> session;
  std::string data_folder;
  // Why the data folder cannot be written, when it cannot: nothing stored will last.
  std::optional<std::string> write_problem;
};

// Data in $XDG_DATA_HOME/<identifier> (created with its parents), disposable cache in
// $XDG_CACHE_HOME/<identifier>, persistent cookies, and the local page scheme answered by
// `serve_page` from the context's page table (which must outlive the profile). The error text
// when the data folder cannot be created. Every web process loads the web-process extension from
// its folder beside the executable, given `start_address` to judge top-level navigations
// against; the error text when the extension is not there. A data folder that cannot be written
// is no error: it is reported on standard error and in `write_problem`, and the app runs.
[[nodiscard]] std::variant<web_profile, std::string> open_web_profile(
    const fixed_context& context, decltype(shell_services::serve_page_request) serve_page,
    std::string_view start_address);

}  // namespace qelto::platform::gtk
