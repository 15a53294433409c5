// A new web view after the browser process is lost, as browser_recovery (webview_decisions.hpp)
// decides: once ProcessFailed and the environment's BrowserProcessExited have both come, with a
// back-off and a limit, each step taken from the window's messages; then a plain explanation
// with Retry and Cancel.
#include "src/platform/windows/webview2_core.hpp"

#include <string>
#include <utility>

namespace qelto::platform::windows {

void webview_core::attach_browser_exit() {
  const auto environment5 =
      live_.environment.query<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5);
  if (!environment5) return;  // an older runtime: ProcessFailed alone, and the wait's bound
  add_handler(
      environment5, &ICoreWebView2Environment5::add_BrowserProcessExited,
      &ICoreWebView2Environment5::remove_BrowserProcessExited,
      make_callback<ICoreWebView2BrowserProcessExitedEventHandler, ICoreWebView2Environment*,
                    ICoreWebView2BrowserProcessExitedEventArgs*>(
          IID_ICoreWebView2BrowserProcessExitedEventHandler,
          [weak = weak_from_this()](ICoreWebView2Environment*,
                                    ICoreWebView2BrowserProcessExitedEventArgs*) {
            if (const auto core = weak.lock()) {
              core->follow(core->recovery_.browser_exited(std::chrono::steady_clock::now()));
            }
            return S_OK;
          }));
}

void webview_core::browser_lost() {
  // The page that asked is gone with its browser process: what waits for it is let go now, and
  // an element it had in full screen is gone too.
  live_.probes.clear();
  live_.dialogs.clear();
  PostMessageW(window_, element_fullscreen_message, FALSE, 0);
  follow(recovery_.browser_failed(std::chrono::steady_clock::now()));
}

// Each step runs from the window's messages, never inside the runtime's event that led to it.
void webview_core::follow(browser_recovery::step next) {
  if (closed_ || next.what == browser_recovery::step::kind::none) return;
  recovery_due_ = next.what;
  if (next.delay.count() == 0) {
    PostMessageW(window_, webview_recovery_message, 0, 0);
  } else {
    SetTimer(window_, webview_recovery_timer, static_cast<UINT>(next.delay.count()), nullptr);
  }
}

void webview_core::recovery_due() {
  KillTimer(window_, webview_recovery_timer);
  switch (std::exchange(recovery_due_, browser_recovery::step::kind::none)) {
    case browser_recovery::step::kind::none:
      break;
    case browser_recovery::step::kind::wait:
      follow(recovery_.wait_ended());
      break;
    case browser_recovery::step::kind::recreate:
      recreate();
      break;
    case browser_recovery::step::kind::explain:
      explain_broken_runtime();
      break;
  }
}

// A new web view in place of the one whose browser process is gone, which is let go first (its
// environment with it), outside its own events.
void webview_core::recreate() {
  if (closed_ || recreating_) return;
  recreating_ = true;
  release_live();
  const std::weak_ptr<webview_core> weak = weak_from_this();
  const HRESULT started =
      start_creation(create_environment_, window_, settings_, [weak](creation_result created) {
        const auto core = weak.lock();
        if (!core || core->closed_) {
          if (created.controller) created.controller->Close();
          return;
        }
        core->recreating_ = false;
        if (FAILED(created.result) || !created.controller ||
            core->adopt(std::move(created)).has_value()) {
          core->follow(core->recovery_.creation_failed());
        }
      });
  if (FAILED(started)) {
    recreating_ = false;
    follow(recovery_.creation_failed());
  }
}

// The runtime stays broken: rather than a blank window, the user is told, and chooses to try
// again or to close.
void webview_core::explain_broken_runtime() {
  const auto self = shared_from_this();  // the window may close while the box is up
  const std::wstring product = to_wide(settings_.product_name);
  const std::wstring text =
      L"The web view that shows " + product + L" stopped, and could not be started again in " +
      std::to_wstring(browser_recovery::attempt_limit) +
      L" attempts.\n\nRetry to start it once more, or Cancel to close " + product +
      L". If this keeps happening, repairing or reinstalling the "
      L"WebView2 Runtime may help.";
  const int answer =
      MessageBoxW(window_, text.c_str(), product.c_str(), MB_RETRYCANCEL | MB_ICONERROR);
  if (closed_) return;
  if (answer == IDRETRY) {
    follow(recovery_.retry_asked());
  } else {
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
}

}  // namespace qelto::platform::windows
