#include "src/platform/linux/navigation_signals.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace qelto::platform::gtk {
namespace {

struct hooks {
  std::function<bool(std::string_view)> navigation;
  std::function<void(std::string_view)> new_window;
};

std::string_view target_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// WebKitGTK reports a Ctrl- or Shift-click on a link as a navigation of the link's frame with
// those modifiers, not as a request for a new window; browsers (and WebView2) open a new window
// for it, so it goes to the new-window hook.
bool is_new_window_click(WebKitNavigationAction* action) {
  constexpr guint new_window_modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  return webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
         webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_PRIMARY &&
         (webkit_navigation_action_get_modifiers(action) & new_window_modifiers) != 0;
}

// WebKitGTK asks about navigations of the main frame and of subframes alike and does not say
// which frame a navigation is for, so both reach the navigation hook.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& callbacks = *static_cast<const hooks*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (is_new_window_click(action)) {
        callbacks.new_window(target_of(action));
        webkit_policy_decision_ignore(decision);
      } else if (callbacks.navigation(target_of(action))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      callbacks.new_window(target_of(action));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      break;
  }
  return FALSE;  // responses keep WebKit's own handling
}

// window.open() and friends: the hook decides what happens to the target; the answer is always
// "no new view".
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  static_cast<const hooks*>(data)->new_window(target_of(action));
  return nullptr;
}

void release_hooks(gpointer data) {
  delete static_cast<hooks*>(data);
}

}  // namespace

void attach_navigation_hooks(WebKitWebView* view,
                             std::function<bool(std::string_view)> navigation_hook,
                             std::function<void(std::string_view)> new_window_hook) {
  auto* callbacks = new hooks{std::move(navigation_hook), std::move(new_window_hook)};
  g_object_set_data_full(G_OBJECT(view), "qelto-navigation-hooks", callbacks, release_hooks);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), callbacks);
  g_signal_connect(view, "create", G_CALLBACK(on_create), callbacks);
}

}  // namespace qelto::platform::gtk
