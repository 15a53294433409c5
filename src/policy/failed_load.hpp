// Which failed top-level loads of the main window show the bootstrap page again, so that an
// outage in the middle of a session ends on the offline screen (which comes back by itself once
// the start address answers) instead of the web view's error page.
#pragma once

#include <string_view>

#include "src/url/url.hpp"
#include "src/webview/load_failure.hpp"

namespace qelto::policy {

// True for a load that failed for a network reason (an HTTP error status does not count) when
// its address is at the start address's origin or in the start address's home domain. Any
// other allowed host (payment, sign-in) keeps the web view's error page.
[[nodiscard]] bool shows_bootstrap_page(load_failure why, const url::url& failed,
                                        const url::url& start);

// The same on the failed load's address text; an address the parser rejects keeps the error page.
[[nodiscard]] bool load_failed_hook(const url::url& start, std::string_view failed_address,
                                    load_failure why);

}  // namespace qelto::policy
