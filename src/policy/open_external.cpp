#include "src/policy/open_external.hpp"

#include "config/navigation_lists.hpp"
#include "src/policy/handoff_rate_limit.hpp"

namespace qelto::policy {

bool is_handoff_scheme(std::string_view scheme) {
  for (const std::string_view handoff : config::handoff_schemes) {
    if (scheme == handoff) return true;
  }
  return false;
}

void open_external(application_handle& app, const url::url& target) {
  if (!is_handoff_scheme(target.scheme())) return;
  // Over the limit the address is dropped silently, as a refused address of another scheme is.
  if (!admit_handoff(app.recent_handoffs(), handoff_clock::now())) return;
  app.open_with_system(target.href());
}

}  // namespace qelto::policy
