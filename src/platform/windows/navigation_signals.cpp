// The web view's top-level navigations and its requests for new windows, handed to the shell's
// hooks: the navigation policy decides, and the window never opens a window of its own. What a
// hook hands to the system (ShellExecuteExW, which may start COM handlers, block or pump
// messages) must not run inside the runtime's event, so the hooks that may hand off run from
// the window's messages once the handler has returned: NavigationStarting decides with the
// policy's own verdict (is_allowed, the hook's own) within the event and cancels a refused target
// there.
#include "src/platform/windows/webview2_core.hpp"

#include <utility>

namespace qelto::platform::windows {

void webview_core::attach_navigation_signals(const std::shared_ptr<navigation_targets>& targets) {
  add_handler(live_.view, &ICoreWebView2::add_NavigationStarting,
              &ICoreWebView2::remove_NavigationStarting,
              make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>(
                  IID_ICoreWebView2NavigationStartingEventHandler,
                  [weak = weak_from_this(), hook = settings_.navigation_hook,
                   is_allowed = settings_.is_allowed,
                   targets](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string target = take_co_task_string(uri);
                    UINT64 id = 0;
                    args->get_NavigationId(&id);
                    const auto core = weak.lock();
                    if (core && core->leaving_ && target == to_utf8(leave_address)) {
                      core->leave_navigation_ = id;  // the close's own: no policy to ask
                      return S_OK;
                    }
                    const bool cancelled =
                        is_allowed && core ? !is_allowed(target) : cancels_navigation(hook, target);
                    if (cancelled) {
                      args->put_Cancel(TRUE);
                    } else {
                      targets->started(id, target);
                      if (core) ++core->document_;  // on its way out
                    }
                    // The hook hears of every navigation after this returns, and hands a
                    // refused target to the system then; its verdict is the one given here.
                    if (is_allowed && core && hook) {
                      core->after_event([hook, target] { (void)hook(target); });
                    }
                    return S_OK;
                  }));

  add_handler(live_.view, &ICoreWebView2::add_NewWindowRequested,
              &ICoreWebView2::remove_NewWindowRequested,
              make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2NewWindowRequestedEventArgs*>(
                  IID_ICoreWebView2NewWindowRequestedEventHandler,
                  [weak = weak_from_this(), hook = settings_.new_window_hook](
                      ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string target = take_co_task_string(uri);
                    const new_window_answer answer = answer_new_window(nullptr, target);
                    args->put_Handled(answer.handled ? TRUE : FALSE);
                    // The hook loads the target here or hands it to the system, after this returns.
                    const auto core = weak.lock();
                    if (core && hook) {
                      core->after_event([hook, target] { hook(target); });
                    }
                    return S_OK;
                  }));
}

void webview_core::after_event(std::function<void()> work) {
  after_event_.push_back(std::move(work));
  if (!PostMessageW(window_, webview_after_event_message, 0, 0)) after_event_.pop_back();
}

void webview_core::run_after_event() {
  if (after_event_.empty()) return;
  const std::function<void()> work = std::move(after_event_.front());
  after_event_.pop_front();
  if (!closed_) work();
}

}  // namespace qelto::platform::windows
