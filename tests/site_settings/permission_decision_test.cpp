#include <gtest/gtest.h>

#include <string_view>

#include "src/site_settings/permission_decision.hpp"

namespace qelto::site_settings {
namespace {

constexpr std::string_view origin = "https://www.ostrelpos.com";

struct decision_case {
  std::optional<answer> stored;
  bool origin_is_allowed;
  verdict expected;
  reported_state reported;
};

TEST(PermissionDecision, AsksOnceForAllowedPagesAndNeverForOthers) {
  const decision_case cases[] = {
      {std::nullopt, true, verdict::ask, reported_state::prompt},
      {answer::allow, true, verdict::allow, reported_state::granted},
      {answer::block, true, verdict::block, reported_state::denied},
      // A page the policy refuses gets no prompt, whatever was answered for its origin.
      {std::nullopt, false, verdict::block, reported_state::denied},
      {answer::allow, false, verdict::block, reported_state::denied},
  };
  for (const decision_case& c : cases) {
    settings state;
    if (c.stored) state.answers[std::string(origin)][permission::camera] = *c.stored;
    EXPECT_EQ(decide_request(state, origin, permission::camera, c.origin_is_allowed), c.expected);
    EXPECT_EQ(report_state(state, origin, permission::camera, c.origin_is_allowed), c.reported);
    // Answers are per permission and per origin.
    EXPECT_EQ(decide_request(state, origin, permission::microphone, c.origin_is_allowed),
              c.origin_is_allowed ? verdict::ask : verdict::block);
    EXPECT_EQ(decide_request(state, "https://ostrelpos.com", permission::camera, true),
              verdict::ask);
  }
}

}  // namespace
}  // namespace qelto::site_settings
