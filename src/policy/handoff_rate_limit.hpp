// The limit on hand-offs to the system: at most three in any two seconds per application. Each
// refused top-level navigation is one hand-off, so without it a page looping over a refused
// address would start the default browser hundreds of times and stall the window meanwhile.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>

#include "src/webview/interface_types.hpp"

namespace qelto::policy {

using handoff_clock = std::chrono::steady_clock;

inline constexpr std::size_t handoffs_per_span = handoff_record::capacity;
inline constexpr std::chrono::milliseconds handoff_span{2000};

// Whether a hand-off at `now` keeps to the limit, given the times of the latest hand-offs that
// were let through (oldest first): true while fewer than `handoffs_per_span` were, or when the
// oldest of the last `handoffs_per_span` lies a whole span or more before `now`.
[[nodiscard]] bool handoff_within_limit(std::span<const handoff_clock::time_point> latest,
                                        handoff_clock::time_point now);

// True when a hand-off at `now` keeps to the limit, and then records it in `record`; false
// (nothing recorded) when it is to be dropped.
[[nodiscard]] bool admit_handoff(handoff_record& record, handoff_clock::time_point now);

}  // namespace qelto::policy
