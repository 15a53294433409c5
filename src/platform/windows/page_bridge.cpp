// The page bridge on WebView2: the bridge's helper script in every document, and each web
// message answered by the shell's grant check. A document script takes effect once the runtime
// has completed adding it, so the first page is loaded only when every one has.
#include "src/platform/windows/webview2_core.hpp"

#include <utility>

namespace qelto::platform::windows {

void webview_core::attach_page_bridge() {
  ICoreWebView2& view = *live_.view.get();
  live_.scripts_pending = settings_.document_scripts.size();
  for (const std::string& script : settings_.document_scripts) {
    const auto added =
        make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                      LPCWSTR>(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               [weak = weak_from_this(), owner = live_.view](HRESULT, LPCWSTR) {
                                 const auto core = weak.lock();
                                 if (core && core->live_.view.get() == owner.get()) {
                                   core->script_added();
                                 }
                                 return S_OK;
                               });
    if (FAILED(view.AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), added.get()))) {
      script_added();  // it will never take effect: nothing to wait for
    }
  }

  add_handler(live_.view, &ICoreWebView2::add_WebMessageReceived,
              &ICoreWebView2::remove_WebMessageReceived,
              make_callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebMessageReceivedEventArgs*>(
                  IID_ICoreWebView2WebMessageReceivedEventHandler,
                  [bridge = settings_.bridge](ICoreWebView2* sender,
                                              ICoreWebView2WebMessageReceivedEventArgs* args) {
                    wchar_t* source = nullptr;
                    args->get_Source(&source);
                    const std::string page_address = take_co_task_string(source);
                    wchar_t* text = nullptr;
                    std::optional<std::string> message;
                    if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
                      message = take_co_task_string(text);
                    } else {
                      CoTaskMemFree(text);
                    }
                    if (const auto answer = answer_bridge_message(bridge, message, page_address)) {
                      sender->PostWebMessageAsString(to_wide(*answer).c_str());
                    }
                    return S_OK;
                  }));
}

void webview_core::script_added() {
  if (live_.scripts_pending > 0) --live_.scripts_pending;
  if (live_.scripts_pending == 0 && std::exchange(live_.first_page_due, false)) {
    live_.view->Navigate(to_wide(settings_.first_address).c_str());
  }
}

}  // namespace qelto::platform::windows
