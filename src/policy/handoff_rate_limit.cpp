/*
 * Keeps the latest hand-off times as a sliding window: a pure check judges it, and a new time is
 * stored only after that check passes.
 */
#include "src/policy/handoff_rate_limit.hpp"

#include <algorithm>

namespace qelto::policy {

bool handoff_within_limit(std::span<const handoff_clock::time_point> latest,
                          handoff_clock::time_point now) {
  if (latest.size() < handoffs_per_span) return true;
  return now - latest[latest.size() - handoffs_per_span] >= handoff_span;
}

bool admit_handoff(handoff_record& record, handoff_clock::time_point now) {
  const std::size_t count = std::min(record.count, record.latest.size());
  if (!handoff_within_limit(std::span(record.latest.data(), count), now)) return false;
  if (count < record.latest.size()) {
    record.latest[count] = now;
    record.count = count + 1;
  } else {
    // The oldest time at the front drops out, so the order stays oldest first.
    std::shift_left(record.latest.begin(), record.latest.end(), 1);
    record.latest.back() = now;
  }
  return true;
}

}  // namespace qelto::policy
