// Fuzzes the navigation decision as the main window meets it: the input is a target text, or a
// start address, a newline and a target text. The target goes through the parser, the decision,
// both hooks and open_external against a recording application handle. An allowed target is
// never handed to the system; whatever is handed over parses, has a hand-off scheme and is the
// serialisation of a refused target; what the new-window hook loads into the main window passes
// the navigation hook; no hook throws. "Handed over" is what reached the system: the hand-off
// limit lets a fresh application's first hand-off through, and at most three in two seconds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/policy/navigation_hooks.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/policy/open_external.hpp"
#include "src/url/url.hpp"
#include "tests/policy/recording_application.hpp"

namespace {

namespace policy = qelto::policy;
namespace url = qelto::url;
using qelto::test_support::recording_application;

constexpr std::string_view default_start = "https://www.ostrelpos.com/";

[[noreturn]] void fail(std::string_view what, std::string_view start, std::string_view target) {
  std::fprintf(stderr, "%.*s\n  start:  %.*s\n  target: %.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(start.size()), start.data(),
               static_cast<int>(target.size()), target.data());
  std::abort();
}

// Runs one hook; an exception leaving it is a fault of its own, reported as such.
template <typename hook_call>
auto without_throwing(hook_call&& call, std::string_view start, std::string_view target) {
  try {
    return call();
  } catch (...) {
    fail("a hook threw", start, target);
  }
}

// What reached the system: at most `most` addresses, each the serialisation of `target`, which
// is refused and has a hand-off scheme.
void check_handed_over(const recording_application& app, const url::url& start,
                       const url::parse_result& target, std::string_view target_text,
                       std::size_t most = 1) {
  if (app.handed_to_system.empty()) return;
  const std::string_view start_href = start.href();
  if (app.handed_to_system.size() > most) fail("handed over too often", start_href, target_text);
  if (!target) fail("an unparsable target was handed over", start_href, target_text);
  for (const std::string& handed : app.handed_to_system) {
    if (handed != target.value().href()) fail("handed over another address", start_href, handed);
    const url::parse_result again = url::parse(handed);
    if (!again) fail("a handed-over address does not parse", start_href, handed);
    if (!policy::is_handoff_scheme(again.value().scheme())) {
      fail("handed over without a hand-off scheme", start_href, handed);
    }
    if (policy::is_allowed(again.value(), start)) {
      fail("an allowed target was handed over", start_href, handed);
    }
  }
}

void check_target(const url::url& start, std::string_view target_text) {
  const std::string_view start_href = start.href();
  const url::parse_result target = url::parse(target_text);
  bool allowed = false;
  if (target) {
    const policy::navigation_rule rule = policy::decide_navigation(target.value(), start);
    allowed = policy::is_allowed(target.value(), start);
    if (allowed != (rule != policy::navigation_rule::refused)) {
      fail("is_allowed disagrees with the deciding rule", start_href, target_text);
    }
    if (policy::rule_name(rule).empty()) fail("a rule without a name", start_href, target_text);
    // open_external on its own hands over exactly the hand-off schemes.
    recording_application opener;
    without_throwing([&] { policy::open_external(opener, target.value()); }, start_href,
                     target_text);
    const bool handoff = policy::is_handoff_scheme(target.value().scheme());
    if (opener.handed_to_system.size() != (handoff ? 1U : 0U) ||
        (handoff && opener.handed_to_system.front() != target.value().href())) {
      fail("open_external handed over the wrong thing", start_href, target_text);
    }
  }

  recording_application navigating;
  const bool proceeds =
      without_throwing([&] { return policy::navigation_hook(navigating, start, target_text); },
                       start_href, target_text);
  if (proceeds != allowed)
    fail("the navigation hook disagrees with the decision", start_href, target_text);
  if (allowed && !navigating.handed_to_system.empty()) {
    fail("an allowed navigation was handed over", start_href, target_text);
  }
  check_handed_over(navigating, start, target, target_text);
  if (!navigating.main_window.loaded.empty()) {
    fail("the navigation hook loaded a page", start_href, target_text);
  }
  // A fresh application's first hand-off passes the limit.
  const bool handoff = target && policy::is_handoff_scheme(target.value().scheme());
  if (navigating.handed_to_system.size() != (!allowed && handoff ? 1U : 0U)) {
    fail("the navigation hook handed over a wrong number of addresses", start_href, target_text);
  }

  // The same navigation again and again, as a page looping over it would ask: the limit lets
  // at most three through in two seconds (these calls take far less), and never an allowed one.
  recording_application looping;
  const auto loop_start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    if (without_throwing([&] { return policy::navigation_hook(looping, start, target_text); },
                         start_href, target_text) != allowed) {
      fail("the navigation hook changed its answer", start_href, target_text);
    }
  }
  if (std::chrono::steady_clock::now() - loop_start < std::chrono::seconds(2)) {
    check_handed_over(looping, start, target, target_text, 3);
    if (!allowed && handoff && looping.handed_to_system.size() != 3) {
      fail("the hand-off limit let through other than three", start_href, target_text);
    }
  }

  for (const bool has_main_window : {true, false}) {
    recording_application opening(has_main_window);
    without_throwing([&] { policy::new_window_hook(opening, start, target_text); }, start_href,
                     target_text);
    check_handed_over(opening, start, target, target_text);
    const auto& loaded = opening.main_window.loaded;
    if (!allowed || !has_main_window) {
      if (!loaded.empty()) fail("a refused or absent window was loaded", start_href, target_text);
      continue;
    }
    if (!opening.handed_to_system.empty()) {
      fail("an allowed new window was handed over", start_href, target_text);
    }
    if (loaded.size() != 1 || loaded.front() != target.value().href()) {
      fail("the main window did not load the target's serialisation", start_href, target_text);
    }
    // The load comes back through the navigation hook, which must let it in.
    recording_application reloading;
    if (!policy::navigation_hook(reloading, start, loaded.front()) ||
        !reloading.handed_to_system.empty()) {
      fail("the main window's load is refused by the navigation hook", start_href, loaded.front());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const url::parse_result fallback_start = url::parse(default_start);
  std::string_view target_text(reinterpret_cast<const char*>(data), size);
  const url::url* start = &fallback_start.value();
  url::parse_result own_start = fallback_start;
  if (const std::size_t newline = target_text.find('\n'); newline != std::string_view::npos) {
    own_start = url::parse(target_text.substr(0, newline));
    if (own_start) start = &own_start.value();
    target_text.remove_prefix(newline + 1);
  }
  check_target(*start, target_text);
  return 0;
}
