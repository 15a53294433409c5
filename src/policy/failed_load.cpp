/*
 * Combines a load's failure kind with the navigation rule for its address to choose between the
 * bootstrap page and the error page.
 */
#include "src/policy/failed_load.hpp"

#include "src/policy/navigation_policy.hpp"

namespace qelto::policy {

bool shows_bootstrap_page(load_failure why, const url::url& failed, const url::url& start) {
  if (why != load_failure::network) return false;
  const navigation_rule rule = decide_navigation(failed, start);
  return rule == navigation_rule::start_origin || rule == navigation_rule::home_domain;
}

bool load_failed_hook(const url::url& start, std::string_view failed_address, load_failure why) {
  const url::parse_result failed = url::parse(failed_address);
  // The parse result is tested first, so value() is read only on success.
  return failed && shows_bootstrap_page(why, failed.value(), start);
}

}  // namespace qelto::policy
