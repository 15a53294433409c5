/*
 * Checks what follows when a page's renderer ends: the page is reloaded, unless the end before it
 * was less than 60 seconds ago, which brings up the bootstrap page. recover_from_renderer_end
 * decides from two given times, and renderer_end_history remembers the latest end between calls.
 * Times are passed in, so nothing here waits.
 */
#include "src/webview/renderer_recovery.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using time_point = std::chrono::steady_clock::time_point;

TEST(RendererRecovery, FirstEndReloadsARepeatWithinAMinuteShowsTheBootstrapPage) {
  const time_point now{seconds(1000)};
  const struct {
    std::optional<time_point> previous;
    renderer_recovery expected;
  } cases[] = {
      {std::nullopt, renderer_recovery::reload_page},
      {now - seconds(1), renderer_recovery::show_bootstrap_page},
      {now - seconds(60) + milliseconds(1), renderer_recovery::show_bootstrap_page},
      {now - seconds(60), renderer_recovery::reload_page},
      {now - seconds(3600), renderer_recovery::reload_page},
      {now, renderer_recovery::show_bootstrap_page},
  };
  // The limit itself counts as past: 59.999 seconds after the last end shows the bootstrap page,
  // exactly 60 seconds reloads.
  for (const auto& c : cases) {
    EXPECT_EQ(recover_from_renderer_end(c.previous, now), c.expected)
        << (c.previous ? (now - *c.previous).count() : -1);
  }
}

TEST(RendererRecovery, TheHistoryAnswersEachEndFromTheOneBefore) {
  renderer_end_history history;
  const time_point start{seconds(1000)};
  EXPECT_EQ(history.ended(start), renderer_recovery::reload_page);
  EXPECT_EQ(history.ended(start + seconds(30)), renderer_recovery::show_bootstrap_page);
  // Measured from the latest end, not the first.
  EXPECT_EQ(history.ended(start + seconds(80)), renderer_recovery::show_bootstrap_page);
  // 141 - 80 = 61 seconds since the latest end, so the page is reloaded again. The end at 80 came
  // 50 seconds after the one at 30, so an end answered with the bootstrap page is remembered too.
  EXPECT_EQ(history.ended(start + seconds(141)), renderer_recovery::reload_page);
}

}  // namespace
}  // namespace qelto
