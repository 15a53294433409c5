// Whether a page's request for a permission is answered at once or put to the user.
#pragma once

#include <string_view>

#include "src/site_settings/site_settings.hpp"

namespace qelto::site_settings {

enum class verdict { allow, block, ask };

// For a request of the page at `origin`: a page the navigation policy would not show in the
// window (`origin_is_allowed` false) is blocked without a question; otherwise the user's earlier
// answer for this origin and permission stands, and without one the user is asked.
[[nodiscard]] verdict decide_request(const settings& state, std::string_view origin,
                                     permission kind, bool origin_is_allowed);

// The state that the Permissions API and Notification.permission report, agreeing with what a
// request would get: "granted", "denied" or "prompt".
enum class reported_state { granted, denied, prompt };
[[nodiscard]] reported_state report_state(const settings& state, std::string_view origin,
                                          permission kind, bool origin_is_allowed);

}  // namespace qelto::site_settings
