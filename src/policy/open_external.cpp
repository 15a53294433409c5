#include "src/policy/open_external.hpp"

#include "config/navigation_lists.hpp"

namespace qelto::policy {

bool is_handoff_scheme(std::string_view scheme) {
  for (const std::string_view handoff : config::handoff_schemes) {
    if (scheme == handoff) return true;
  }
  return false;
}

void open_external(application_handle& app, const url::url& target) {
  if (!is_handoff_scheme(target.scheme())) return;
  app.open_with_system(target.href());
}

}  // namespace qelto::policy
