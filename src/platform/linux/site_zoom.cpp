#include "src/platform/linux/site_zoom.hpp"

#include <string>

namespace qelto::platform::gtk {
namespace {

struct zoom_state {
  site_store* store;
  std::string origin;  // of the page shown; empty while it has none
};

// A new page: its origin's level.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<zoom_state*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  state.origin = origin_of(webkit_web_view_get_uri(view));
  const double level =
      state.origin.empty() ? 1.0 : site_settings::find_zoom(state.store->state, state.origin);
  if (webkit_web_view_get_zoom_level(view) != level) webkit_web_view_set_zoom_level(view, level);
}

// The user zoomed (by keys or wheel): kept for the page's origin.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& state = *static_cast<zoom_state*>(data);
  if (state.origin.empty()) return;
  const double level = webkit_web_view_get_zoom_level(view);
  if (site_settings::find_zoom(state.store->state, state.origin) == level) return;
  if (site_settings::keep_zoom(state.store->state, state.origin, level)) state.store->save();
}

void free_state(gpointer data) {
  delete static_cast<zoom_state*>(data);
}

}  // namespace

void attach_site_zoom(WebKitWebView* view, site_store& store) {
  auto* state = new zoom_state{&store, {}};
  g_object_set_data_full(G_OBJECT(view), "qelto-site-zoom", state, &free_state);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), state);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(&on_zoom_changed), state);
}

}  // namespace qelto::platform::gtk
