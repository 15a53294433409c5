// Whether a target address stays in the main window: a pure decision on the parsed target and
// the parsed start address, taken by the first rule that decides. In order: the built-in pages
// (local page scheme, then local page host) and the start address's origin are let in; any
// other scheme than https is refused; then the home domain, the payment domains, the payment
// hosts and the sign-in hosts let an https target in; anything else is refused.
#pragma once

#include <span>
#include <string_view>

#include "src/url/url.hpp"

namespace qelto::policy {

// The rule that decided; `refused` when none let the target in.
enum class navigation_rule {
  local_scheme,    // the local page scheme
  local_host,      // the local page host, whatever the scheme and port
  start_origin,    // the start address's origin (blob URLs by their inner URL's origin)
  home_domain,     // https, the home domain or one of its subdomains
  payment_domain,  // https, a payment domain or one of its subdomains
  payment_host,    // https, exactly a payment host
  sign_in_host,    // https, exactly a sign-in host
  refused,         // not https and not let in above, or no list matched
};

// The first rule that decides for `target` against `start`. Reads only the parser's output and
// constant data; allocates nothing.
[[nodiscard]] navigation_rule decide_navigation(const url::url& target, const url::url& start);

// True when the target is shown in the window.
[[nodiscard]] bool is_allowed(const url::url& target, const url::url& start);

// The same verdict on an address as the web view hands it over: one that does not parse is
// refused.
[[nodiscard]] bool is_allowed_address(std::string_view target, const url::url& start);

// The start host with every leading "www." removed.
[[nodiscard]] std::string_view home_domain(std::string_view start_host);

// True when `host` equals `domain` or ends with "." followed by `domain`.
[[nodiscard]] bool is_domain_or_subdomain(std::string_view host, std::string_view domain);

// The sign-in host list split at every ",", empty pieces skipped.
[[nodiscard]] std::span<const std::string_view> sign_in_hosts();

// "local-scheme", "local-host", "start-origin", "home-domain", "payment-domain",
// "payment-host", "sign-in-host" or "refused".
[[nodiscard]] std::string_view rule_name(navigation_rule rule);

}  // namespace qelto::policy
