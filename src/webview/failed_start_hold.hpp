// What the probe tells the bootstrap page right after the start address failed to load in the
// window. The shell's check of the start address and the web view's own load are two clients:
// a proxy, a filter that treats the two requests differently, a client certificate or a TLS
// difference can let the check through and fail the page. Were the page sent straight back on
// the check's answer, the window would bounce between the bootstrap page and the start address
// as fast as the server fails. So the first ask after such a failure is told "unreachable"
// without a check: the page shows its offline screen, and its Try again, the online event and
// its periodic retry each ask again, with a check of their own. Platform-free: each platform
// layer reports the loads and asks before it answers the probe.
#pragma once

#include <utility>

namespace qelto {

class failed_start_hold {
 public:
  // A top-level load that the load-failure decision sends back to the bootstrap page (an
  // outage-class failure at the start address's origin or home domain) failed.
  void start_load_failed() { held_ = true; }

  // A top-level load outside the local origin got an answer (committed): nothing is held.
  void start_load_answered() { held_ = false; }

  // Whether this ask of the probe is answered "unreachable" at once, without a check. One ask
  // spends the hold: the next one is checked again.
  [[nodiscard]] bool answer_unreachable_now() { return std::exchange(held_, false); }

 private:
  bool held_ = false;
};

}  // namespace qelto
