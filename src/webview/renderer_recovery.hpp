// What the main window does when its web content process ends: it reloads the page it showed,
// unless the previous end was less than a minute before, when it shows the bootstrap page
// instead, which probes and returns to the start address. Either way the window never stays
// without a page. Platform-free: each platform layer reports the ends and carries out the answer.
#pragma once

#include <chrono>
#include <optional>

namespace qelto {

enum class renderer_recovery { reload_page, show_bootstrap_page };

// Two ends closer than this count as a crash that repeats.
inline constexpr std::chrono::seconds renderer_crash_repeat_window{60};

[[nodiscard]] constexpr renderer_recovery recover_from_renderer_end(
    std::optional<std::chrono::steady_clock::time_point> previous_end,
    std::chrono::steady_clock::time_point now) {
  if (previous_end && now - *previous_end < renderer_crash_repeat_window) {
    return renderer_recovery::show_bootstrap_page;
  }
  return renderer_recovery::reload_page;
}

// The ends of one web view's renderer: each end is answered from the one before it.
class renderer_end_history {
 public:
  [[nodiscard]] renderer_recovery ended(std::chrono::steady_clock::time_point now) {
    const renderer_recovery action = recover_from_renderer_end(previous_end_, now);
    previous_end_ = now;
    return action;
  }

 private:
  std::optional<std::chrono::steady_clock::time_point> previous_end_;
};

}  // namespace qelto
