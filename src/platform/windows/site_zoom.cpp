// The zoom factor per origin, kept in the site settings: each document is shown at its origin's
// factor, and the user's zoom is kept for the document's origin.
#include "src/platform/windows/webview2_core.hpp"

#include "src/platform/windows/site_preferences.hpp"

namespace qelto::platform::windows {

void webview_core::attach_site_zoom() {
  if (settings_.site_settings_file.empty()) return;
  // Each new document is shown at its origin's factor, before its content draws.
  add_handler(live_.view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
              make_callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                            ICoreWebView2ContentLoadingEventArgs*>(
                  IID_ICoreWebView2ContentLoadingEventHandler,
                  [weak = weak_from_this(), file = settings_.site_settings_file](
                      ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
                    const auto core = weak.lock();
                    if (!core || !core->live_.controller) return S_OK;
                    ICoreWebView2Controller& controller = *core->live_.controller.get();
                    const double factor = kept_zoom(file, source_of(*sender));
                    double current = 1.0;
                    controller.get_ZoomFactor(&current);
                    if (current != factor) controller.put_ZoomFactor(factor);
                    return S_OK;
                  }));
  // The user zoomed (keys, wheel, pinch): kept for the document's origin. The factor set above
  // raises no event.
  const auto zoom_changed = make_callback<ICoreWebView2ZoomFactorChangedEventHandler,
                                          ICoreWebView2Controller*, IUnknown*>(
      IID_ICoreWebView2ZoomFactorChangedEventHandler,
      [file = settings_.site_settings_file](ICoreWebView2Controller* sender, IUnknown*) {
        com_ptr<ICoreWebView2> view;
        sender->get_CoreWebView2(view.put());
        double factor = 1.0;
        if (!view || FAILED(sender->get_ZoomFactor(&factor))) return S_OK;
        keep_zoom(file, source_of(*view.get()), factor);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (SUCCEEDED(live_.controller->add_ZoomFactorChanged(zoom_changed.get(), &token))) {
    live_.unregister.emplace_back(
        [controller = live_.controller, token] { controller->remove_ZoomFactorChanged(token); });
  }
}

}  // namespace qelto::platform::windows
