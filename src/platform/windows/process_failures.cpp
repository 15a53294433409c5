// The runtime's processes that end or hang (ProcessFailed): the page again, the bootstrap
// page, or a new web view when the browser process has gone and the web view with it.
#include "src/platform/windows/webview2_core.hpp"

#include <utility>

namespace qelto::platform::windows {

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
                    switch (core->failures_.failed(static_cast<process_failed_kind>(kind),
                                                   std::chrono::steady_clock::now())) {
                      case process_failure_action::none:
                        break;
                      case process_failure_action::reload_page:
                        sender->Reload();
                        break;
                      case process_failure_action::show_first_page:
                        sender->Navigate(first.c_str());
                        break;
                      case process_failure_action::recreate_web_view:
                        core->recreate();
                        break;
                    }
                    return S_OK;
                  }));
}

// A new web view in place of one whose browser process is gone. The old one is let go only when
// the new one is there, outside the old one's own event.
void webview_core::recreate() {
  if (closed_ || recreating_) return;
  recreating_ = true;
  // The page that asked is gone with its browser process: what waits for it is let go now.
  live_.probes.clear();
  live_.dialogs.clear();
  const std::weak_ptr<webview_core> weak = weak_from_this();
  const HRESULT started =
      start_creation(create_environment_, window_, settings_, [weak](creation_result created) {
        const auto core = weak.lock();
        if (!core || core->closed_) {
          if (created.controller) created.controller->Close();
          return;
        }
        core->recreating_ = false;
        if (FAILED(created.result) || !created.controller) return;  // the window stays empty
        core->release_live();
        // The page that had an element in full screen is gone with its browser process.
        PostMessageW(core->window_, element_fullscreen_message, FALSE, 0);
        (void)core->adopt(std::move(created));
      });
  if (FAILED(started)) recreating_ = false;
}

}  // namespace qelto::platform::windows
