// The page bridge on WebView2: the bridge's helper script in every document, and each web
// message answered by the shell's grant check.
#include "src/platform/windows/webview2_core.hpp"

namespace qelto::platform::windows {

void webview_core::attach_page_bridge() {
  ICoreWebView2& view = *live_.view.get();
  for (const std::string& script : settings_.document_scripts) {
    view.AddScriptToExecuteOnDocumentCreated(to_wide(script).c_str(), nullptr);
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

}  // namespace qelto::platform::windows
