#include "src/webview/failed_start_hold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelto {
namespace {

// Each case is a sequence of events; each ask's answer is recorded as 'u' (unreachable at once)
// or 'c' (checked).
TEST(FailedStartHold, OneAskAfterAFailedStartLoadIsToldUnreachable) {
  struct sequence_case {
    const char* events;  // f: start load failed, a: a load answered, ?: the probe is asked
    const char* answers;
  };
  const sequence_case cases[] = {
      {"???", "ccc"},    // no failure: every ask is checked
      {"f??", "uc"},     // the hold is spent by one ask; Try again or the retry checks
      {"f?f?", "uu"},    // each failure of the page's own load holds the next ask again
      {"ff??", "uc"},    // failures do not add up
      {"fa?", "c"},      // the page's own load got an answer after all
      {"?f?a?", "cuc"},  // the early ask, then a failed load, then a working session
  };
  for (const auto& each : cases) {
    failed_start_hold hold;
    std::string answers;
    for (const char event : std::string(each.events)) {
      if (event == 'f') hold.start_load_failed();
      if (event == 'a') hold.start_load_answered();
      if (event == '?') answers += hold.answer_unreachable_now() ? 'u' : 'c';
    }
    EXPECT_EQ(answers, each.answers) << each.events;
  }
}

}  // namespace
}  // namespace qelto
