#include "src/shell/renderer_crash.hpp"

#include <gtest/gtest.h>

namespace qelto {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using time_point = std::chrono::steady_clock::time_point;

TEST(RendererCrash, FirstEndReloadsARepeatWithinAMinuteShowsTheBootstrapPage) {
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
  for (const auto& c : cases) {
    EXPECT_EQ(recover_from_renderer_end(c.previous, now), c.expected)
        << (c.previous ? (now - *c.previous).count() : -1);
  }
}

}  // namespace
}  // namespace qelto
