// The web view's top-level navigations and its requests for new windows, handed to the shell's
// hooks: the navigation policy decides, and the window never opens a window of its own.
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

void webview_core::attach_navigation_signals(const std::shared_ptr<navigation_targets>& targets) {
  add_handler(live_.view, &ICoreWebView2::add_NavigationStarting,
              &ICoreWebView2::remove_NavigationStarting,
              make_callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationStartingEventArgs*>(
                  IID_ICoreWebView2NavigationStartingEventHandler,
                  [weak = weak_from_this(), hook = settings_.navigation_hook, targets](
                      ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string target = take_co_task_string(uri);
                    UINT64 id = 0;
                    args->get_NavigationId(&id);
                    if (cancels_navigation(hook, target)) {
                      args->put_Cancel(TRUE);
                    } else {
                      targets->started(id, target);
                      if (const auto core = weak.lock()) ++core->document_;  // on its way out
                    }
                    return S_OK;
                  }));

  add_handler(
      live_.view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
      make_callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [hook = settings_.new_window_hook](ICoreWebView2*,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) {
            wchar_t* uri = nullptr;
            args->get_Uri(&uri);
            const new_window_answer answer = answer_new_window(hook, take_co_task_string(uri));
            args->put_Handled(answer.handled ? TRUE : FALSE);
            return S_OK;
          }));
}

}  // namespace qelto::platform::windows
