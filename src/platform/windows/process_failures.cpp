// The runtime's processes that end or hang (ProcessFailed): the page again, the bootstrap
// page, or a new web view when the browser process has gone and the web view with it
// (browser_recovery.cpp).
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

// The handler keeps only a weak reference, so its registration does not keep the core alive, and
// an event that comes after the core has gone does nothing. The first address is copied once,
// here.
void webview_core::attach_process_failures() {
  add_handler(live_.view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
              make_callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                            ICoreWebView2ProcessFailedEventArgs*>(
                  IID_ICoreWebView2ProcessFailedEventHandler,
                  [weak = weak_from_this(), first = to_wide(settings_.first_address)](
                      ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                    args->get_ProcessFailedKind(&kind);
                    const auto core = weak.lock();
                    if (!core) return S_OK;
                    // failures_ gets each failure's kind with its time, taken from a steady clock
                    // so that a change of the system time cannot distort the intervals.
                    switch (core->failures_.failed(static_cast<process_failed_kind>(kind),
                                                   std::chrono::steady_clock::now())) {
                      case process_failure_action::none:
                        break;
                      case process_failure_action::reload_page:
                        // Counted up before the reload so that a script dialog still queued from
                        // the old page is not shown over the new one: queued under document 4, it
                        // finds 5 in show_script_dialog, which only completes its deferral.
                        ++core->document_;
                        sender->Reload();
                        break;
                      case process_failure_action::show_first_page:
                        ++core->document_;
                        sender->Navigate(first.c_str());
                        break;
                      case process_failure_action::recreate_web_view:
                        core->browser_lost();
                        break;
                    }
                    return S_OK;
                  }));
}

}  // namespace qelto::platform::windows
