#include "src/platform/linux/site_zoom.hpp"

#include <string>

namespace qelto::platform::gtk {
namespace {

struct zoom_state {
  site_store* store;
  std::string origin;     // of the page shown; empty while it has none
  bool applying = false;  // the level is being set here, not by the user
};

void apply_level(WebKitWebView* view, zoom_state& state, const std::string& origin) {
  const double level = origin.empty() ? 1.0 : site_settings::find_zoom(state.store->state, origin);
  if (webkit_web_view_get_zoom_level(view) == level) return;
  state.applying = true;
  webkit_web_view_set_zoom_level(view, level);
  state.applying = false;
}

// The level of a top-level document's origin is set once its response is let in: the web process
// waits for that answer before it commits the document, and takes the level ahead of it, so the
// document has it before its first script runs (a level set once the document has committed
// comes after). Answered by the engine's own handling, after this.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
    const char* address =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    apply_level(view, *static_cast<zoom_state*>(data), origin_of(address));
  }
  return FALSE;
}

// Once committed, the page shown is of that origin (the level is set here too for a document
// that had no response to check: one from the back-forward cache); a load that ends without a
// commit (a download, a failure) goes back to the level of the page still shown.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& state = *static_cast<zoom_state*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) state.origin = origin_of(webkit_web_view_get_uri(view));
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    apply_level(view, state, state.origin);
  }
}

// The user zoomed (by keys or wheel): kept for the page's origin.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& state = *static_cast<zoom_state*>(data);
  if (state.applying || state.origin.empty()) return;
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
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), state);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(&on_zoom_changed), state);
}

}  // namespace qelto::platform::gtk
