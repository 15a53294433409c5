// The test probe's switch, on the executable's side: the window module is told at load time.
#include <atomic>

#include "src/platform/linux/test_probe.hpp"

namespace qelto::platform::gtk {
namespace {

std::atomic<bool> probe_enabled{false};

}  // namespace

void enable_test_probe() {
  probe_enabled = true;
}

bool test_probe_enabled() {
  return probe_enabled;
}

}  // namespace qelto::platform::gtk
