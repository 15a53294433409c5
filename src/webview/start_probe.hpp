// The start address's probe on behalf of the bootstrap page. The page asks a path of its own
// origin; the shell asks the start address itself with the platform's HTTP client and answers
// only reachable or unreachable. A fetch of the start address from the page would be an opaque
// cross-origin request, which the engine refuses for a server that sends hardening headers
// (Cross-Origin-Resource-Policy, for one), and the page would show its offline screen for a
// server that is up.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "config/local_origin.hpp"
#include "src/webview/local_pages.hpp"

namespace qelto {

// The page's relative address of the probe.
inline constexpr std::string_view start_probe_page = "probe";

// The whole of one check of the start address; later the page's own limit (as long) gives up.
inline constexpr std::chrono::seconds start_probe_time_limit{10};

// An answer of the early check (made while the window opens) serves the page's first ask only
// when it is at most this old; any later ask is checked afresh.
inline constexpr std::chrono::seconds early_probe_freshness{5};

enum class start_probe_outcome {
  answered,     // any HTTP answer: a status of any value, a redirect not followed
  unreachable,  // a network or TLS failure, or no answer within the time limit
};

// What the page is told: the status alone, with no body.
inline constexpr int start_probe_reachable_status = 204;
inline constexpr int start_probe_unreachable_status = 503;

[[nodiscard]] constexpr int start_probe_status(start_probe_outcome outcome) {
  return outcome == start_probe_outcome::answered ? start_probe_reachable_status
                                                  : start_probe_unreachable_status;
}

namespace detail {
[[nodiscard]] inline bool starts_with_local_address(std::string_view address,
                                                    std::string_view scheme,
                                                    std::string_view page) {
  const std::string prefix = local_page_address(scheme, page);
  return address.size() >= prefix.size() && address.substr(0, prefix.size()) == prefix;
}
}  // namespace detail

// Whether a requested address under the local origin (with `scheme`) is the probe; a query or
// fragment after it plays no part.
[[nodiscard]] inline bool is_start_probe_address(std::string_view address,
                                                 std::string_view scheme) {
  if (!detail::starts_with_local_address(address, scheme, start_probe_page)) return false;
  const std::string_view rest = address.substr(local_page_address(scheme, start_probe_page).size());
  return rest.empty() || rest.front() == '?' || rest.front() == '#';
}

// Whether the page that asks is one of the built-in pages: only those get a probe made for them.
[[nodiscard]] inline bool is_local_origin_page(std::string_view page_address,
                                               std::string_view scheme) {
  return detail::starts_with_local_address(page_address, scheme, "");
}

}  // namespace qelto
