/*
 * Answers a permission request from the origin check and the kept answers. The reported state is
 * derived from that same decision, so the two cannot drift apart.
 */
#include "src/site_settings/permission_decision.hpp"

namespace qelto::site_settings {

verdict decide_request(const settings& state, std::string_view origin, permission kind,
                       bool origin_is_allowed) {
  // Tested before the kept answers, so an earlier allow has no effect while the origin is not
  // allowed.
  if (!origin_is_allowed) return verdict::block;
  const std::optional<answer> given = find_answer(state, origin, kind);
  if (!given) return verdict::ask;
  return *given == answer::allow ? verdict::allow : verdict::block;
}

reported_state report_state(const settings& state, std::string_view origin, permission kind,
                            bool origin_is_allowed) {
  switch (decide_request(state, origin, kind, origin_is_allowed)) {
    case verdict::allow:
      return reported_state::granted;
    case verdict::block:
      return reported_state::denied;
    case verdict::ask:
      break;
  }
  return reported_state::prompt;
}

}  // namespace qelto::site_settings
