// The web view's settings that the shell changes from the runtime's defaults: the product in
// the user agent.
#include "src/platform/windows/webview2_core.hpp"

#include "src/platform/windows/site_preferences.hpp"

namespace qelto::platform::windows {

void webview_core::apply_web_settings() {
  com_ptr<ICoreWebView2Settings> view_settings;
  live_.view->get_Settings(view_settings.put());
  if (const auto settings2 =
          view_settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2)) {
    wchar_t* agent = nullptr;
    if (SUCCEEDED(settings2->get_UserAgent(&agent))) {
      const std::string with_product = user_agent_with_product(
          take_co_task_string(agent), settings_.product_name, settings_.product_version);
      settings2->put_UserAgent(to_wide(with_product).c_str());
    } else {
      CoTaskMemFree(agent);
    }
  }
}

}  // namespace qelto::platform::windows
