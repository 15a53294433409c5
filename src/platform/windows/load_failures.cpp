// The web view's failed top-level loads, handed to the shell's failed-load hook: an outage at
// the start address shows the bootstrap page in place of the web view's error page.
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

void webview_core::attach_load_failures(const std::shared_ptr<navigation_targets>& targets) {
  add_handler(live_.view, &ICoreWebView2::add_NavigationCompleted,
              &ICoreWebView2::remove_NavigationCompleted,
              make_callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                            ICoreWebView2NavigationCompletedEventArgs*>(
                  IID_ICoreWebView2NavigationCompletedEventHandler,
                  [weak = weak_from_this(), hook = settings_.load_failed_hook,
                   first = to_wide(settings_.first_address), targets](
                      ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
                    UINT64 id = 0;
                    BOOL success = TRUE;
                    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                    int http_status = 0;
                    args->get_NavigationId(&id);
                    args->get_IsSuccess(&success);
                    args->get_WebErrorStatus(&status);
                    const auto args2 =
                        com_ptr<ICoreWebView2NavigationCompletedEventArgs>::share(args)
                            .query<ICoreWebView2NavigationCompletedEventArgs2>(
                                IID_ICoreWebView2NavigationCompletedEventArgs2);
                    if (args2) args2->get_HttpStatusCode(&http_status);
                    const auto core = weak.lock();
                    if (core && core->leaving_ && core->leave_navigation_ == id) {
                      // The page let itself be left (or was cancelled, staying).
                      if (success != FALSE) {
                        core->leave_page();
                      } else {
                        core->stay_on_page();
                      }
                      return S_OK;
                    }
                    const navigation_end end =
                        end_of_navigation(hook, *targets, id, success != FALSE,
                                          static_cast<web_error_status>(status), http_status);
                    if (end == navigation_end::answered && core) {
                      core->start_hold_.start_load_answered();
                    }
                    if (end == navigation_end::shows_first_page) {
                      // The bootstrap page's next probe is told "unreachable" without a check, or
                      // the window would bounce between the two pages as fast as the server fails.
                      if (core) core->start_hold_.start_load_failed();
                      sender->Navigate(first.c_str());
                    }
                    return S_OK;
                  }));
}

}  // namespace qelto::platform::windows
