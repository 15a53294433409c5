#include "src/platform/linux/navigation_signals.hpp"

#include <gtk/gtk.h>

#include <deque>
#include <string>
#include <utility>

#include "src/platform/linux/foreign_frames.hpp"
#include "src/platform/linux/top_level_navigation.hpp"

namespace qelto::platform::gtk {
namespace {

struct hooks {
  WebKitWebView* view;  // the hooks live on the view, no longer than it
  std::function<bool(std::string_view)> navigation;
  std::function<void(std::string_view)> new_window;
  bool (*is_allowed)(std::string_view, std::string_view);
  std::string start_address;
  // The document (address without fragment) of the last top-level request that a web process
  // reported and the navigation hook let in: the only one whose response may be shown.
  std::string accepted;
  // An about: address that the hook refused is shown before the refusal arrives: it is left
  // again once shown, for the last page the hook let in.
  bool leave_about_page = false;
  std::string last_allowed;
  // The last navigations asked about, with whether the user's action or the history started
  // them: a frame of another origin moves the top-level document only so.
  std::deque<std::pair<std::string, bool>> asked;
  // The view's web context, which carries the reports: the view no longer names it by the time
  // the hooks are released, and the context may outlive the view.
  GWeakRef context{};
  gulong message_handler = 0;
};

constexpr std::size_t remembered_navigations = 32;

std::string_view target_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

bool is_user_or_history(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return true;
    default:
      return webkit_navigation_action_is_user_gesture(action) != 0;
  }
}

void remember_asked(hooks& callbacks, WebKitNavigationAction* action) {
  callbacks.asked.emplace_back(target_of(action), is_user_or_history(action));
  if (callbacks.asked.size() > remembered_navigations) callbacks.asked.pop_front();
}

bool was_started_by_user(const hooks& callbacks, std::string_view target) {
  for (auto entry = callbacks.asked.rbegin(); entry != callbacks.asked.rend(); ++entry) {
    if (entry->first == target) return entry->second;
  }
  return false;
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

// The web process's answer to a navigation question (top_level_navigation.hpp): stop a refused
// navigation of a page without frames, which it has reported already, or let the engine go on.
void on_navigation_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* decision = static_cast<WebKitPolicyDecision*>(data);  // one reference of our own
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  gboolean stop = FALSE;  // no answer: the request check still sees every request
  if (reply != nullptr) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters != nullptr &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(navigation_answer_type))) {
      g_variant_get(parameters, navigation_answer_type, &stop);
    }
    g_object_unref(reply);
  }
  if (stop) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  g_object_unref(decision);
}

void ask_the_web_process(WebKitWebView* view, WebKitPolicyDecision* decision,
                         std::string_view target) {
  const std::string text(target);
  webkit_web_view_send_message_to_page(
      view,
      webkit_user_message_new(navigation_question_message,
                              g_variant_new(navigation_question_type, text.c_str())),
      nullptr, on_navigation_answer, g_object_ref(decision));
}

// Fails closed: a top-level document is shown only when the navigation hook let in the request
// that the web process reported for it and `is_allowed` accepts both its request's address and
// the response's. Without a report (no extension, or one that missed the request) nothing put it
// to the hook. Fragments do not count: a redirect keeps its request's fragment or drops it.
bool is_shown(const hooks& callbacks, WebKitResponsePolicyDecision* response) {
  const char* request =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
  const char* answered =
      webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
  return request != nullptr && answered != nullptr && !callbacks.accepted.empty() &&
         document_address(request) == callbacks.accepted &&
         callbacks.is_allowed(request, callbacks.start_address) &&
         callbacks.is_allowed(answered, callbacks.start_address);
}

// The UI process is asked about the navigations of every frame alike and is not told which
// frame one is for, so it decides none of them: the web-process extension stops and reports
// those of the top-level document that the policy refuses (on_navigation_answer,
// on_user_message), and a top-level response is shown only once its request was reported and
// let in (is_shown).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& callbacks = *static_cast<hooks*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (is_new_window_click(action)) {
        callbacks.new_window(target_of(action));
        webkit_policy_decision_ignore(decision);
      } else {
        remember_asked(callbacks, action);
        ask_the_web_process(callbacks.view, decision, target_of(action));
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
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) break;
      if (is_shown(callbacks, response)) break;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // responses keep WebKit's own handling (show, or download)
}

gboolean on_user_message(WebKitWebContext*, WebKitUserMessage* message, gpointer data) {
  auto& callbacks = *static_cast<hooks*>(data);
  WebKitWebView* view = callbacks.view;
  if (g_strcmp0(webkit_user_message_get_name(message), top_level_navigation_message) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(top_level_navigation_type))) {
    return TRUE;
  }
  const char* target = nullptr;
  gboolean cancelled = FALSE;
  const char* referrer = nullptr;
  g_variant_get(parameters, "(&sb&s)", &target, &cancelled, &referrer);
  // Started by a frame of another origin without the user: neither let in (its response is not
  // shown, nor saved) nor handed off.
  if (!may_move_top_document(initiator_of(view, referrer),
                             was_started_by_user(callbacks, target))) {
    return TRUE;
  }
  // A cancelled navigation (its request sent on to the cancelled address, or stopped before it
  // started) is never let in: the hook only hands it off.
  const bool proceeds = callbacks.navigation(target);
  if (proceeds && !cancelled) {
    callbacks.accepted = document_address(target);
    callbacks.last_allowed = target;
  } else if (!proceeds && !cancelled) {
    // Only a load without a request (an about: address) gets here.
    callbacks.leave_about_page = true;
    webkit_web_view_stop_loading(view);
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& callbacks = *static_cast<hooks*>(data);
  if (event != WEBKIT_LOAD_COMMITTED || !callbacks.leave_about_page) return;
  callbacks.leave_about_page = false;
  const char* shown = webkit_web_view_get_uri(view);
  if (shown == nullptr || !g_str_has_prefix(shown, "about:")) return;
  if (webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else if (!callbacks.last_allowed.empty()) {
    webkit_web_view_load_uri(view, callbacks.last_allowed.c_str());
  }
}

// A cancelled top-level request fails on its way to cancelled_navigation_address: no error page,
// the window keeps its page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  return failing_uri != nullptr && std::string_view(failing_uri) == cancelled_navigation_address
             ? TRUE
             : FALSE;
}

// window.open() and friends: the hook decides what happens to the target; the answer is always
// "no new view".
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  static_cast<const hooks*>(data)->new_window(target_of(action));
  return nullptr;
}

void release_hooks(gpointer data) {
  auto* callbacks = static_cast<hooks*>(data);
  if (gpointer context = g_weak_ref_get(&callbacks->context)) {
    g_signal_handler_disconnect(context, callbacks->message_handler);
    g_object_unref(context);
  }
  g_weak_ref_clear(&callbacks->context);
  delete callbacks;
}

}  // namespace

void attach_navigation_hooks(WebKitWebView* view,
                             std::function<bool(std::string_view)> navigation_hook,
                             std::function<void(std::string_view)> new_window_hook,
                             bool (*is_allowed)(std::string_view, std::string_view),
                             std::string start_address) {
  auto* callbacks = new hooks{view,
                              std::move(navigation_hook),
                              std::move(new_window_hook),
                              is_allowed,
                              std::move(start_address),
                              {},
                              false,
                              {},
                              {},
                              {},
                              0};
  WebKitWebContext* context = webkit_web_view_get_context(view);
  g_weak_ref_init(&callbacks->context, context);
  callbacks->message_handler =
      g_signal_connect(context, "user-message-received", G_CALLBACK(on_user_message), callbacks);
  g_object_set_data_full(G_OBJECT(view), "qelto-navigation-hooks", callbacks, release_hooks);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), callbacks);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), callbacks);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), callbacks);
}

}  // namespace qelto::platform::gtk
