// The probe path of the local origin on Linux: the bootstrap page's ask is answered after the
// shell has asked the start address itself through libsoup, with the system's proxy settings and
// trust (src/webview/start_probe.hpp says why and what the page is told). The libsoup session and
// its trust database exist only while a check runs.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace qelto::platform::gtk {

struct start_check;

class start_prober {
 public:
  // Each check sends `user_agent`, the one the web view's requests carry.
  start_prober(std::string start_address, const std::string& user_agent);
  ~start_prober();
  start_prober(const start_prober&) = delete;
  start_prober& operator=(const start_prober&) = delete;

  // One check made ahead of the page's first ask, so that its answer is ready (or on its way)
  // when the page asks.
  void check_early();

  // Answers `request` (an ask of the probe path) once the start address has answered or not.
  // Only a built-in page in the view gets a check made; anything else is refused at once. Right
  // after the start address failed to load in the view, its hold (start_load_hold.hpp) answers
  // "unreachable" without a check.
  void answer(WebKitURISchemeRequest* request);

  // Whether a libsoup session exists now (while a check runs).
  [[nodiscard]] bool holds_session() const;

  struct session;

 private:
  std::string start_address_;
  std::shared_ptr<session> session_;
  std::shared_ptr<start_check> early_;  // taken by the first ask
};

}  // namespace qelto::platform::gtk
