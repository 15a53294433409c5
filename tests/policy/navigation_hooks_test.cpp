#include "src/policy/navigation_hooks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/policy/recording_application.hpp"

namespace qelto::policy {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using strings = std::vector<std::string>;

const url::url& build_start() {
  static const url::url start = url::parse("https://www.ostrelpos.com").value();
  return start;
}

struct hook_case {
  std::string_view target;
  bool allowed;
  strings handed_to_system;  // by either hook
  strings loaded_in_main;    // by the new-window hook
};

const hook_case hook_cases[] = {
    {"https://www.ostrelpos.com/sales", true, {}, {"https://www.ostrelpos.com/sales"}},
    {"HTTPS://WWW.OSTRELPOS.COM/a/../sales", true, {}, {"https://www.ostrelpos.com/sales"}},
    {"https://www.paypal.com/checkoutnow?t=1",
     true,
     {},
     {"https://www.paypal.com/checkoutnow?t=1"}},
    {"qelto://qelto.localhost/index.html", true, {}, {"qelto://qelto.localhost/index.html"}},
    // The serialisation is handed over: scheme and host lowered, path normalised.
    {"HTTPS://Example.COM/a/../b?q#f", false, {"https://example.com/b?q#f"}, {}},
    {"http://www.ostrelpos.com/", false, {"http://www.ostrelpos.com/"}, {}},
    {"https://x.accounts.google.com/", false, {"https://x.accounts.google.com/"}, {}},
    {"mailto:till@ostrelpos.com", false, {"mailto:till@ostrelpos.com"}, {}},
    {"TEL:+15550100", false, {"tel:+15550100"}, {}},
    // Refused and not a hand-off scheme: nothing happens at all.
    {"about:blank", false, {}, {}},
    {"data:text/html,x", false, {}, {}},
    {"file:///etc/passwd", false, {}, {}},
    {"javascript:alert(1)", false, {}, {}},
    {"ftp://example.com/", false, {}, {}},
    {"blob:https://evil.com/1", false, {}, {}},
    // Unparsable: cancelled, refused, handed to nobody.
    {"https://exa mple.com/", false, {}, {}},
    {"https://example.com:99999/", false, {}, {}},
    {"no scheme at all", false, {}, {}},
    {"", false, {}, {}},
};

TEST(NavigationHook, ProceedsOrCancelsAndHandsOff) {
  for (const hook_case& c : hook_cases) {
    test_support::recording_application app;
    EXPECT_EQ(navigation_hook(app, build_start(), c.target), c.allowed) << c.target;
    EXPECT_EQ(app.handed_to_system, c.handed_to_system) << c.target;
    EXPECT_THAT(app.main_window.loaded, IsEmpty()) << c.target;
  }
}

TEST(NewWindowHook, LoadsIntoMainOrHandsOff) {
  for (const hook_case& c : hook_cases) {
    test_support::recording_application app;
    new_window_hook(app, build_start(), c.target);
    EXPECT_EQ(app.main_window.loaded, c.loaded_in_main) << c.target;
    EXPECT_EQ(app.handed_to_system, c.handed_to_system) << c.target;
    EXPECT_EQ(app.looked_up, c.allowed ? strings{"main"} : strings{}) << c.target;
  }
}

TEST(NewWindowHook, AllowedTargetWithoutMainWindowLoadsNothing) {
  test_support::recording_application app(/*has_main_window=*/false);
  new_window_hook(app, build_start(), "https://checkout.stripe.com/pay");
  EXPECT_THAT(app.looked_up, ElementsAre("main"));
  EXPECT_THAT(app.main_window.loaded, IsEmpty());
  EXPECT_THAT(app.handed_to_system, IsEmpty());
}

}  // namespace
}  // namespace qelto::policy
