// Permission requests: the runtime asks the user and remembers the answers; a page or frame
// that the navigation policy refuses is denied without a question.
#include "src/platform/windows/webview2_core.hpp"

#include "src/platform/windows/site_preferences.hpp"

namespace qelto::platform::windows {

void webview_core::attach_site_permissions() {
  add_handler(live_.view, &ICoreWebView2::add_PermissionRequested,
              &ICoreWebView2::remove_PermissionRequested,
              make_callback<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2PermissionRequestedEventArgs*>(
                  IID_ICoreWebView2PermissionRequestedEventHandler,
                  [is_allowed = settings_.is_allowed](
                      ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    wchar_t* uri = nullptr;
                    args->get_Uri(&uri);
                    if (denies_permission(is_allowed, take_co_task_string(uri))) {
                      args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                    }
                    return S_OK;
                  }));
}

}  // namespace qelto::platform::windows
