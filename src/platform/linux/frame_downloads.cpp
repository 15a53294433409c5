#include "src/platform/linux/frame_downloads.hpp"

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "src/platform/linux/foreign_frames.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/webview/frame_download.hpp"

namespace qelto::platform::gtk {
namespace {

// The last navigations asked about, with whether the user's action started them.
constexpr std::size_t remembered_navigations = 32;
struct navigation_record {
  std::string target;
  bool user_activated;
};
struct frame_download_state {
  std::deque<navigation_record> navigations;
  // Downloads the response check has let through already (those of the top-level document
  // among them), which download-started is not to judge again without the frame's knowledge.
  std::deque<std::string> judged;
};

constexpr const char* state_key = "qelto-frame-downloads";

template <typename item>
void remember(std::deque<item>& list, item entry) {
  list.push_back(std::move(entry));
  if (list.size() > remembered_navigations) list.pop_front();
}

std::optional<std::string> origin_of(const char* address) {
  if (address == nullptr) return std::nullopt;
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  std::optional<std::string> origin;
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    origin = std::string(scheme) + "://" + host;
    if (g_uri_get_port(uri) > 0) origin->append(":" + std::to_string(g_uri_get_port(uri)));
  }
  g_uri_unref(uri);
  return origin;
}

// A copy: the engine makes the text anew on every call, freeing the one it gave before.
std::string address_of(WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  return uri != nullptr ? uri : "";
}

bool would_download(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  const bool attachment =
      headers != nullptr &&
      soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
      g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// The frame's document is named by the Referer that the engine sent (a script can leave it out,
// never forge it); without one the frame counts as of another origin.
bool may_download(WebKitWebView* view, const frame_download_state& state,
                  WebKitURIRequest* request) {
  const std::string target = address_of(request);
  bool user_activated = false;
  for (auto record = state.navigations.rbegin(); record != state.navigations.rend(); ++record) {
    if (!target.empty() && record->target == target) {
      user_activated = record->user_activated;
      break;
    }
  }
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  // A document of the top-level document's origin below a frame of another origin counts as
  // that frame.
  const auto frame_origin = initiator_of(view, referrer) == navigation_initiator::foreign_frame
                                ? std::nullopt
                                : origin_of(referrer);
  const auto top_origin = origin_of(webkit_web_view_get_uri(view));
  return may_frame_download(
      top_origin.value_or(""),
      frame_origin ? std::optional<std::string_view>(*frame_origin) : std::nullopt, user_activated);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& state = *static_cast<frame_download_state*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    remember(state.navigations,
             navigation_record{address_of(webkit_navigation_action_get_request(action)),
                               webkit_navigation_action_is_user_gesture(action) != 0});
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
  std::string target = address_of(request);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response) ||
      !would_download(response) || may_download(view, state, request)) {
    remember(state.judged, std::move(target));
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void attach_frame_download_check(WebKitWebView* view) {
  auto* state = new frame_download_state{};
  g_object_set_data_full(G_OBJECT(view), state_key, state,
                         [](gpointer data) { delete static_cast<frame_download_state*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), state);
}

bool may_start_download(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const auto* state =
      view == nullptr
          ? nullptr
          : static_cast<const frame_download_state*>(g_object_get_data(G_OBJECT(view), state_key));
  if (state == nullptr) return true;  // not a page's download
  WebKitURIRequest* request = webkit_download_get_request(download);
  const std::string target = address_of(request);
  for (const auto& judged : state->judged) {
    if (!target.empty() && judged == target) return true;
  }
  return may_download(view, *state, request);
}

}  // namespace qelto::platform::gtk
