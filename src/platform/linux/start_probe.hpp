// The probe path of the local origin on Linux: the bootstrap page's ask is answered after the
// shell has asked the start address itself through the engine's own network stack, a download
// of the web view's network session stopped as soon as its response headers are in (its
// proxy, trust, TLS policy, cookies and connections are the window's; src/webview/start_probe.hpp
// says why and what the page is told). The UI process holds no HTTP client of its own.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace qelto::platform::gtk {

struct start_check;

class start_prober {
 public:
  // Each check is a download of `session`, asked for by a view of `web_context` of its own that
  // sends `user_agent`, the one the window's web view sends; both outlive the prober.
  start_prober(std::string start_address, std::string user_agent, WebKitWebContext* web_context,
               WebKitNetworkSession* session);
  start_prober(const start_prober&) = delete;
  start_prober& operator=(const start_prober&) = delete;
  ~start_prober();

  // One check made ahead of the page's first ask, so that its answer is ready (or on its way)
  // when the page asks.
  void check_early();

  // Answers `request` (an ask of the probe path) once the start address has answered or not.
  // Only a built-in page in the view gets a check made; anything else is refused at once. Right
  // after the start address failed to load in the view, its hold (start_load_hold.hpp) answers
  // "unreachable" without a check. Once a view that asked is closed, the checks still running
  // are stopped: their downloads would hold the network session, and with it the network
  // process that the shell waits for when it closes.
  void answer(WebKitURISchemeRequest* request);

  struct checks;

 private:
  std::string start_address_;
  std::shared_ptr<checks> checks_;
  std::shared_ptr<start_check> early_;  // taken by the first ask
};

// Whether `download` is a check of the start address: the network session's downloads that are
// the user's leave those alone.
[[nodiscard]] bool is_start_check(WebKitDownload* download);

}  // namespace qelto::platform::gtk
