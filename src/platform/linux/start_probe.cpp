#include "src/platform/linux/start_probe.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/local_origin.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/start_load_hold.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::gtk {

using probe_clock = std::chrono::steady_clock;

// One check of the start address. The download owns it (its data); the asks waiting for it, the
// time limit and the early check share it.
struct start_check {
  std::optional<start_probe_outcome> outcome;
  probe_clock::time_point finished;
  std::vector<gobject_ref<WebKitURISchemeRequest>> waiting;
  gobject_ref<WebKitWebView> view;  // the unshown view that asks for the download, while it runs
  gobject_ref<WebKitDownload> download;  // while it runs
  guint timer = 0;                       // the time limit, while the download runs
};

struct start_prober::checks {
  std::string user_agent;
  WebKitWebContext* web_context;
  WebKitNetworkSession* session;
  std::vector<std::weak_ptr<start_check>> running;
};

namespace {

using check_ref = std::shared_ptr<start_check>;

// On a check's download (its owner) and on the view that asks for it.
constexpr const char* check_key = "qelto-start-check";
// On a view whose closing stops the checks.
constexpr const char* watched_key = "qelto-start-checks-watched";

void respond(WebKitURISchemeRequest* request, int status) {
  auto stream = gobject_ref<GInputStream>::adopt(g_memory_input_stream_new());
  auto response =
      gobject_ref<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), 0));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  const std::string origin = local_page_address(config::local_page_scheme, "");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.substr(0, origin.size() - 1).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every ask waiting for the check is answered; the check lets its download and its view go.
void finish(start_check& check, start_probe_outcome outcome) {
  if (check.outcome) return;
  check.outcome = outcome;
  check.finished = probe_clock::now();
  if (check.timer != 0) g_source_remove(std::exchange(check.timer, 0U));
  for (auto& request : std::exchange(check.waiting, {})) {
    respond(request.get(), start_probe_status(outcome));
  }
  check.download.reset();
  check.view.reset();
}

// Finishes the check and cancels its download, which then fails with nothing saved.
void stop(start_check& check, start_probe_outcome outcome) {
  auto download = gobject_ref<WebKitDownload>::share(check.download.get());
  finish(check, outcome);
  if (download) webkit_download_cancel(download.get());
}

// The response's headers are in, whatever its status (a redirect has been followed to its end):
// the server answered. No destination is set, so no file is made, and the body is not read.
gboolean on_decide_destination(WebKitDownload*, gchar*, gpointer data) {
  stop(*static_cast<start_check*>(data), start_probe_outcome::answered);
  return TRUE;
}

// A network or TLS failure (or the cancel of a check that has answered already).
void on_failed(WebKitDownload*, GError*, gpointer data) {
  finish(*static_cast<start_check*>(data), start_probe_outcome::unreachable);
}

gboolean on_time_limit(gpointer data) {
  auto& check = **static_cast<check_ref*>(data);
  check.timer = 0;
  stop(check, start_probe_outcome::unreachable);
  return G_SOURCE_REMOVE;
}

// A challenge (a server's or a proxy's) is an answer too: the check goes on without credentials,
// to the 401 or 407 response. The window's own load asks the user.
gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

// A view that is never shown and loads nothing (so no web process starts for it): a download a
// view asks for sends the view's user agent, and its challenges come to the view.
gobject_ref<WebKitWebView> new_check_view(const start_prober::checks& state) {
  auto settings = gobject_ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_user_agent(settings.get(), state.user_agent.c_str());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                            "network-session", state.session, "settings",
                                            settings.get(), nullptr));
  g_object_ref_sink(view);
  g_object_set_data(G_OBJECT(view), check_key, GINT_TO_POINTER(1));
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
  return gobject_ref<WebKitWebView>::adopt(view);
}

check_ref begin_check(start_prober::checks& state, const std::string& start_address) {
  auto check = std::make_shared<start_check>();
  check->view = new_check_view(state);
  auto download = gobject_ref<WebKitDownload>::adopt(
      webkit_web_view_download_uri(check->view.get(), start_address.c_str()));
  if (!download) {
    finish(*check, start_probe_outcome::unreachable);
    return check;
  }
  // Marked before the session announces it: it does so from the event loop.
  g_object_set_data_full(G_OBJECT(download.get()), check_key, new check_ref(check),
                         [](gpointer data) { delete static_cast<check_ref*>(data); });
  g_signal_connect(download.get(), "decide-destination", G_CALLBACK(on_decide_destination),
                   check.get());
  g_signal_connect(download.get(), "failed", G_CALLBACK(on_failed), check.get());
  check->download = std::move(download);
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(start_probe_time_limit);
  check->timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()), &on_time_limit, new check_ref(check),
      [](gpointer data) { delete static_cast<check_ref*>(data); });
  std::erase_if(state.running, [](const std::weak_ptr<start_check>& ran) { return ran.expired(); });
  state.running.push_back(check);
  return check;
}

void stop_running(start_prober::checks& state) {
  for (const auto& running : std::exchange(state.running, {})) {
    if (const check_ref check = running.lock()) stop(*check, start_probe_outcome::unreachable);
  }
}

void on_asking_view_closed(GtkWidget*, gpointer data) {
  if (const auto state = static_cast<std::weak_ptr<start_prober::checks>*>(data)->lock()) {
    stop_running(*state);
  }
}

void stop_checks_when_closed(WebKitWebView* view,
                             const std::shared_ptr<start_prober::checks>& state) {
  if (g_object_get_data(G_OBJECT(view), watched_key) != nullptr) return;
  g_object_set_data(G_OBJECT(view), watched_key, GINT_TO_POINTER(1));
  g_signal_connect_data(
      view, "destroy", G_CALLBACK(on_asking_view_closed),
      new std::weak_ptr<start_prober::checks>(state),
      [](gpointer data, GClosure*) {
        delete static_cast<std::weak_ptr<start_prober::checks>*>(data);
      },
      GConnectFlags{});
}

bool is_fresh(const start_check& check) {
  return !check.outcome || probe_clock::now() - check.finished <= early_probe_freshness;
}

}  // namespace

start_prober::start_prober(std::string start_address, std::string user_agent,
                           WebKitWebContext* web_context, WebKitNetworkSession* session)
    : start_address_(std::move(start_address)),
      checks_(std::make_shared<checks>(checks{std::move(user_agent), web_context, session, {}})) {}

start_prober::~start_prober() {
  stop_running(*checks_);
}

void start_prober::check_early() {
  early_ = begin_check(*checks_, start_address_);
}

void start_prober::answer(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  if (page == nullptr || !is_local_origin_page(page, config::local_page_scheme)) {
    respond(request, SOUP_STATUS_FORBIDDEN);
    return;
  }
  if (failed_start_hold* hold = start_load_hold_of(view); hold && hold->answer_unreachable_now()) {
    respond(request, start_probe_status(start_probe_outcome::unreachable));
    return;
  }
  stop_checks_when_closed(view, checks_);
  check_ref check = std::exchange(early_, nullptr);
  if (!check || !is_fresh(*check)) check = begin_check(*checks_, start_address_);
  if (check->outcome) {
    respond(request, start_probe_status(*check->outcome));
  } else {
    check->waiting.push_back(gobject_ref<WebKitURISchemeRequest>::share(request));
  }
}

bool is_start_check(WebKitDownload* download) {
  WebKitWebView* check_view = webkit_download_get_web_view(download);
  return g_object_get_data(G_OBJECT(download), check_key) != nullptr ||
         (check_view != nullptr && g_object_get_data(G_OBJECT(check_view), check_key) != nullptr);
}

}  // namespace qelto::platform::gtk
