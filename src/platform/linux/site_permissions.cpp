/*
 * Decides the page's permission requests from stored answers and, where those leave it open, by a
 * question in the window. A request is classified, attributed to the top-level origin and either
 * settled at once or put in a queue, whose first entry is the one being asked; the answer settles
 * that request and moves the queue on. State queries read the same answers but never ask. The
 * hooks that the handlers share belong to the view, and a new page load refuses whatever is still
 * queued. Notification answers are also passed to the web context.
 */
#include "src/platform/linux/site_permissions.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/permission_prompt.hpp"
#include "src/site_settings/permission_decision.hpp"

namespace qelto::platform::gtk {
namespace {

using site_settings::permission;

struct request_kind {
  std::vector<permission> permissions;
  std::string wants;  // what the site wants, after "<origin> wants to "
};

// The request's permissions, or none for a request that keeps the engine's own handling.
std::optional<request_kind> classify(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen capture leaves before the camera test; without permissions here,
    // on_permission_request returns FALSE and the engine handles it.
    if (webkit_user_media_permission_is_for_display_device(media)) return std::nullopt;
    const bool camera = webkit_user_media_permission_is_for_video_device(media) != 0;
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media) != 0;
    // Tested before the single cases, or a request for both would be asked and stored as camera
    // alone.
    if (camera && microphone) {
      return request_kind{{permission::camera, permission::microphone},
                          "use your camera and microphone"};
    }
    if (camera) return request_kind{{permission::camera}, "use your camera"};
    if (microphone) return request_kind{{permission::microphone}, "use your microphone"};
    return std::nullopt;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return request_kind{{permission::notifications}, "show notifications"};
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return request_kind{{permission::geolocation}, "know your location"};
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return request_kind{{permission::clipboard_read},
                        "see text and images copied to the clipboard"};
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return request_kind{{permission::device_info}, "know which cameras and microphones you have"};
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return request_kind{{permission::pointer_lock}, "hide and take over your mouse pointer"};
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    // The domain only words the question; the answer is kept under the top-level document's
    // origin, as for the others.
    const char* requesting = webkit_website_data_access_permission_request_get_requesting_domain(
        WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    return request_kind{{permission::website_data_access},
                        std::string("let ") +
                            (requesting != nullptr ? requesting : "another site") +
                            " use its cookies and data here"};
  }
  return std::nullopt;
}

// The names the Permissions API queries with.
std::optional<permission> queried_permission(const char* name) {
  if (name == nullptr) return std::nullopt;
  return site_settings::permission_from_name(name);
}

struct pending_request {
  gobject_ref<WebKitPermissionRequest> request;
  std::string origin;
  request_kind kind;
};

struct permission_hooks {
  WebKitWebView* view;  // the hooks live on the view, no longer than it
  site_store* store;
  bool (*is_allowed)(std::string_view, std::string_view);
  std::string start_address;
  permission_prompt prompt;
  std::deque<pending_request> waiting;  // the first one is being asked while the prompt shows

  // The top-level document's origin, and whether the policy lets that document into the window.
  [[nodiscard]] std::pair<std::string, bool> requester() const {
    const char* address = webkit_web_view_get_uri(view);
    std::string origin = origin_of(address);
    // The null test comes first, as a string_view cannot be made from a null pointer.
    const bool allowed =
        address != nullptr && !origin.empty() && is_allowed(address, start_address);
    return {std::move(origin), allowed};
  }
};

site_settings::verdict decide(const permission_hooks& hooks, const std::string& origin,
                              bool allowed, const request_kind& kind) {
  bool all_allowed = true;
  // The strictest verdict wins: camera allowed and microphone unanswered gives ask, while camera
  // unanswered and microphone blocked gives block, so the loop goes on after an ask in case a
  // block follows.
  for (permission each : kind.permissions) {
    switch (site_settings::decide_request(hooks.store->state, origin, each, allowed)) {
      case site_settings::verdict::block:
        return site_settings::verdict::block;
      case site_settings::verdict::ask:
        all_allowed = false;
        break;
      case site_settings::verdict::allow:
        break;
    }
  }
  return all_allowed ? site_settings::verdict::allow : site_settings::verdict::ask;
}

void settle(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

void ask_next(permission_hooks& hooks);

void on_answer(permission_hooks& hooks, bool allowed) {
  if (hooks.waiting.empty()) return;
  // Moved out and removed first, so that ask_next below starts with the following request; the
  // moved entry keeps this one alive until it is settled.
  pending_request asked = std::move(hooks.waiting.front());
  hooks.waiting.pop_front();
  const std::vector<permission>& kinds = asked.kind.permissions;
  const bool notifications =
      std::find(kinds.begin(), kinds.end(), permission::notifications) != kinds.end();
  // At the file's limit the answer settles this request only: the site is asked again.
  const bool kept = site_settings::keep_answers(
      hooks.store->state, asked.origin, kinds,
      allowed ? site_settings::answer::allow : site_settings::answer::block);
  if (kept) hooks.store->save();
  // The web context works from lists handed to it earlier, so a new notification answer has to be
  // passed on.
  if (kept && notifications)
    share_notification_answers(webkit_web_view_get_context(hooks.view), *hooks.store);
  settle(asked.request.get(), allowed);
  ask_next(hooks);
}

// Asks about the first waiting request that the answers so far do not settle.
void ask_next(permission_hooks& hooks) {
  // Each entry is decided anew, because an answer just kept may cover it: of two waiting camera
  // requests from one origin, the first is asked, and the second is settled by that answer without
  // a question.
  while (!hooks.waiting.empty()) {
    const pending_request& first = hooks.waiting.front();
    // True stands for the policy's consent: on_permission_request has already denied what the
    // policy refuses, so it never gets into the queue.
    const auto verdict = decide(hooks, first.origin, true, first.kind);
    if (verdict == site_settings::verdict::ask) {
      // The entry stays at the front while the question shows, where on_answer takes it and
      // on_load_changed can refuse it. The loop ends here and on_answer starts it again.
      hooks.prompt.ask(first.origin + " wants to " + first.kind.wants,
                       [&hooks](bool allowed) { on_answer(hooks, allowed); });
      return;
    }
    // Settled before it is popped, since first refers to the entry itself.
    settle(first.request.get(), verdict == site_settings::verdict::allow);
    hooks.waiting.pop_front();
  }
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& hooks = *static_cast<permission_hooks*>(data);
  std::optional<request_kind> kind = classify(request);
  if (!kind) return FALSE;
  auto [origin, allowed] = hooks.requester();
  const auto verdict = decide(hooks, origin, allowed, *kind);
  if (verdict != site_settings::verdict::ask) {
    settle(request, verdict == site_settings::verdict::allow);
    return TRUE;
  }
  // The answer comes after this handler has returned, so the queue holds its own reference; TRUE
  // tells the engine that the request is being dealt with.
  hooks.waiting.push_back(pending_request{gobject_ref<WebKitPermissionRequest>::share(request),
                                          std::move(origin), std::move(*kind)});
  if (!hooks.prompt.is_asking()) ask_next(hooks);
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                   gpointer data) {
  const auto& hooks = *static_cast<const permission_hooks*>(data);
  const std::optional<permission> kind =
      queried_permission(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;
  WebKitSecurityOrigin* security_origin = webkit_permission_state_query_get_security_origin(query);
  const glib_string text(
      security_origin != nullptr ? webkit_security_origin_to_string(security_origin) : nullptr);
  const std::string origin = text ? text.get() : "";
  // A query carries an origin and no full address, so the policy is asked about the origin's root
  // page, made by adding the slash. An empty origin counts as not allowed.
  const bool allowed = !origin.empty() && hooks.is_allowed(origin + "/", hooks.start_address);
  switch (site_settings::report_state(hooks.store->state, origin, *kind, allowed)) {
    case site_settings::reported_state::granted:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
      break;
    case site_settings::reported_state::denied:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
      break;
    case site_settings::reported_state::prompt:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
      break;
  }
  return TRUE;
}

// A new top-level page: what the previous one asked and the user has not answered is refused.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& hooks = *static_cast<permission_hooks*>(data);
  if (event != WEBKIT_LOAD_STARTED || hooks.waiting.empty()) return;
  hooks.prompt.dismiss();
  // The queue is emptied before the denials, and nothing is stored, so these refusals do not count
  // as the user's answers.
  std::deque<pending_request> refused = std::exchange(hooks.waiting, {});
  for (pending_request& each : refused) settle(each.request.get(), false);
}

void on_notification_clicked(WebKitNotification*, gpointer window) {
  gtk_window_present(GTK_WINDOW(window));
}

// The engine shows the notification; a click on it brings the window forward.
gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  if (root != nullptr && GTK_IS_WINDOW(root)) {
    // Tied to the window as well: if it goes before the notification, the connection goes too and
    // a late click reaches nothing.
    g_signal_connect_object(notification, "clicked", G_CALLBACK(&on_notification_clicked), root,
                            GConnectFlags{});
  }
  return FALSE;
}

void release_hooks(gpointer data) {
  delete static_cast<permission_hooks*>(data);
}

// Owns the two lists and a reference to each origin in them. A copy would release both twice,
// hence the deleted copy operations.
struct notification_origins {
  GList* allowed = nullptr;
  GList* blocked = nullptr;
  notification_origins() = default;
  notification_origins(const notification_origins&) = delete;
  notification_origins& operator=(const notification_origins&) = delete;
  ~notification_origins() {
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(&webkit_security_origin_unref));
    g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(&webkit_security_origin_unref));
  }
};

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
  const auto& store = *static_cast<const site_store*>(data);
  notification_origins origins;
  for (const auto& [origin, answers] : store.state.answers) {
    const auto found = answers.find(permission::notifications);
    if (found == answers.end()) continue;
    WebKitSecurityOrigin* security_origin = webkit_security_origin_new_for_uri(origin.c_str());
    if (security_origin == nullptr) continue;
    // A reference to the chosen head, because prepending returns a new head that has to be stored
    // back.
    GList*& list =
        found->second == site_settings::answer::allow ? origins.allowed : origins.blocked;
    list = g_list_prepend(list, security_origin);
  }
  webkit_web_context_initialize_notification_permissions(context, origins.allowed, origins.blocked);
}

}  // namespace

void attach_site_permissions(WebKitWebView* view, GtkOverlay* overlay, site_store& store,
                             bool (*is_allowed)(std::string_view, std::string_view),
                             std::string start_address) {
  auto* hooks = new permission_hooks{
      view, &store, is_allowed, std::move(start_address), permission_prompt(overlay), {}};
  // The view frees the hooks when it goes. Attach once per view, as a second call would replace
  // this entry and free hooks that the first handlers still use.
  g_object_set_data_full(G_OBJECT(view), "qelto-site-permissions", hooks, &release_hooks);
  g_signal_connect(view, "permission-request", G_CALLBACK(&on_permission_request), hooks);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(&on_query_permission_state), hooks);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), hooks);
  g_signal_connect(view, "show-notification", G_CALLBACK(&on_show_notification), nullptr);
}

void share_notification_answers(WebKitWebContext* context, const site_store& store) {
  static constexpr const char* connected_key = "qelto-notification-answers";
  // This function runs again for each notification answer kept, so the context is marked to
  // connect the handler only once.
  if (g_object_get_data(G_OBJECT(context), connected_key) == nullptr) {
    g_object_set_data(G_OBJECT(context), connected_key, GINT_TO_POINTER(1));
    // The handler gets the store itself, so each later signal reads the answers of that moment.
    // The const is cast away only for the untyped pointer; the handler reads the store as const.
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(&on_initialize_notification_permissions),
                     const_cast<site_store*>(&store));
  }
  // Also called directly, so a new answer need not wait for the next signal.
  on_initialize_notification_permissions(context, const_cast<site_store*>(&store));
}

}  // namespace qelto::platform::gtk
