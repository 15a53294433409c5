#include "src/policy/handoff_rate_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/policy/open_external.hpp"
#include "tests/policy/recording_application.hpp"

namespace qelto::policy {
namespace {

using std::chrono::milliseconds;

struct limit_case {
  const char* name;
  std::vector<int> at_ms;      // hand-off attempts, in order
  std::vector<bool> admitted;  // the limit's answer for each
};

const limit_case limit_cases[] = {
    {"three at once pass, the fourth is dropped", {0, 0, 0, 0}, {true, true, true, false}},
    {"a whole span after the oldest, one more passes",
     {0, 10, 20, 1999, 2000, 2009, 2010},
     {true, true, true, false, true, false, true}},
    {"dropped attempts do not count",
     {0, 1, 2, 500, 1000, 1500, 2000, 2001, 2002, 2003},
     {true, true, true, false, false, false, true, true, true, false}},
    {"spread out, every one passes",
     {0, 700, 1400, 2100, 2800, 3500},
     {true, true, true, true, true, true}},
    {"any two seconds, not fixed slots",
     {0, 1500, 1900, 2100, 3400, 3600},
     {true, true, true, true, false, true}},
};

TEST(HandoffRateLimit, AtMostThreeInAnyTwoSeconds) {
  for (const limit_case& c : limit_cases) {
    SCOPED_TRACE(c.name);
    handoff_record record;
    const handoff_clock::time_point origin = handoff_clock::now();
    std::vector<bool> admitted;
    for (const int at : c.at_ms)
      admitted.push_back(admit_handoff(record, origin + milliseconds(at)));
    EXPECT_EQ(admitted, c.admitted);
  }
}

TEST(HandoffRateLimit, OpenExternalDropsAFloodSilentlyAndCountsOnlyHandoffs) {
  const url::url outside = url::parse("https://outside.example/loop").value();
  const url::url ftp = url::parse("ftp://files.example/").value();
  const url::url mail = url::parse("mailto:someone@example.com").value();
  test_support::recording_application app;
  for (int i = 0; i < 50; ++i) open_external(app, ftp);  // not handed over, not counted
  for (int i = 0; i < 2; ++i) open_external(app, outside);
  for (int i = 0; i < 100; ++i) open_external(app, mail);
  EXPECT_THAT(app.handed_to_system,
              ::testing::ElementsAre("https://outside.example/loop", "https://outside.example/loop",
                                     "mailto:someone@example.com"));
  // Another application object has a limit of its own.
  test_support::recording_application other;
  open_external(other, outside);
  EXPECT_EQ(other.handed_to_system.size(), 1U);
}

}  // namespace
}  // namespace qelto::policy
