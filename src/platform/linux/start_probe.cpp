#include "src/platform/linux/start_probe.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "config/local_origin.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/start_load_hold.hpp"
#include "src/webview/start_probe.hpp"

namespace qelto::platform::gtk {

using probe_clock = std::chrono::steady_clock;

struct start_prober::session {
  std::string user_agent;
  gobject_ref<SoupSession> soup;
  int running = 0;  // checks under way
};

// One check of the start address. Its request's callbacks and the asks waiting for it own it.
struct start_check {
  std::shared_ptr<start_prober::session> session;  // while the check runs
  std::optional<start_probe_outcome> outcome;
  probe_clock::time_point finished;
  std::vector<gobject_ref<WebKitURISchemeRequest>> waiting;
  gobject_ref<GCancellable> cancellable;
  guint timer = 0;  // the time limit, while the request runs
};

namespace {

// The system's trust (what the default TLS database holds), in a database of the session's own:
// the default one is kept for the life of the process, and parsing the system's certificate store
// holds a few megabytes. The TLS backend's file database derives from its system database; where
// that does not hold, the session uses the default one.
gobject_ref<GTlsDatabase> new_system_trust() {
  GTlsBackend* backend = g_tls_backend_get_default();
  if (!g_tls_backend_supports_tls(backend)) return {};
  const GType system_type = g_type_parent(g_tls_backend_get_file_database_type(backend));
  if (!g_type_is_a(system_type, G_TYPE_TLS_DATABASE) || G_TYPE_IS_ABSTRACT(system_type) ||
      !g_type_is_a(system_type, G_TYPE_INITABLE)) {
    return {};
  }
  GError* raw_error = nullptr;
  auto database = gobject_ref<GTlsDatabase>::adopt(
      static_cast<GTlsDatabase*>(g_initable_new(system_type, nullptr, &raw_error, nullptr)));
  const glib_error error(raw_error);
  return error ? gobject_ref<GTlsDatabase>{} : std::move(database);
}

// libsoup's defaults are the system's: the default proxy resolver (GProxyResolver, which follows
// the desktop's proxy settings and the proxy variables) and the system's trust. No cookie jar and
// no cache are added: the check carries no sign-in and always goes to the network. The web view's
// own user agent: a server that tells clients apart by it answers the check the way it answers
// the window.
gobject_ref<SoupSession> new_soup_session(const std::string& user_agent) {
  const auto limit = static_cast<guint>(start_probe_time_limit.count());
  auto soup = gobject_ref<SoupSession>::adopt(
      soup_session_new_with_options("user-agent", user_agent.c_str(), "timeout", limit, nullptr));
  if (auto trust = new_system_trust()) soup_session_set_tls_database(soup.get(), trust.get());
  return soup;
}

using check_ref = std::shared_ptr<start_check>;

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

// Every ask waiting for the check is answered; the session, with its connections and its trust
// database, goes once no check runs (the next check makes a new one).
void finish(start_check& check, start_probe_outcome outcome) {
  if (check.outcome) return;
  check.outcome = outcome;
  check.finished = probe_clock::now();
  if (check.timer != 0) g_source_remove(std::exchange(check.timer, 0U));
  for (auto& request : std::exchange(check.waiting, {})) {
    respond(request.get(), start_probe_status(outcome));
  }
  if (auto session = std::exchange(check.session, nullptr); session && --session->running == 0) {
    session->soup.reset();
  }
}

struct sent_owner {
  check_ref check;
  gobject_ref<SoupMessage> message;
};

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<sent_owner> owner(static_cast<sent_owner*>(data));
  GError* raw_error = nullptr;
  auto body = gobject_ref<GInputStream>::adopt(
      soup_session_send_finish(SOUP_SESSION(source), result, &raw_error));
  const glib_error error(raw_error);
  // Headers arrived: whatever the status, a redirect included, the server answered. Its body is
  // not read; closing the stream drops it with the connection.
  if (body) g_input_stream_close_async(body.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  finish(*owner->check, body ? start_probe_outcome::answered : start_probe_outcome::unreachable);
}

gboolean on_time_limit(gpointer data) {
  auto& check = **static_cast<check_ref*>(data);
  check.timer = 0;
  g_cancellable_cancel(check.cancellable.get());  // the request ends with an error: unreachable
  return G_SOURCE_REMOVE;
}

check_ref begin_check(const std::shared_ptr<start_prober::session>& session,
                      const std::string& start_address) {
  auto check = std::make_shared<start_check>();
  auto message = gobject_ref<SoupMessage>::adopt(soup_message_new("GET", start_address.c_str()));
  if (!message) {
    finish(*check, start_probe_outcome::unreachable);
    return check;
  }
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  // As a fetch with cache mode "no-store" sends it: no cached copy on the way counts either.
  SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  soup_message_headers_replace(headers, "Pragma", "no-cache");
  check->cancellable = gobject_ref<GCancellable>::adopt(g_cancellable_new());
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(start_probe_time_limit);
  check->timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()), &on_time_limit, new check_ref(check),
      [](gpointer data) { delete static_cast<check_ref*>(data); });
  if (!session->soup) session->soup = new_soup_session(session->user_agent);
  ++session->running;
  check->session = session;
  SoupMessage* sent = message.get();
  soup_session_send_async(session->soup.get(), sent, G_PRIORITY_DEFAULT, check->cancellable.get(),
                          &on_sent, new sent_owner{check, std::move(message)});
  return check;
}

bool is_fresh(const start_check& check) {
  return !check.outcome || probe_clock::now() - check.finished <= early_probe_freshness;
}

}  // namespace

start_prober::start_prober(std::string start_address, const std::string& user_agent)
    : start_address_(std::move(start_address)),
      session_(std::make_shared<session>(session{user_agent, {}, 0})) {}

// Dropping the session aborts the checks still running.
start_prober::~start_prober() {
  session_->soup.reset();
}

bool start_prober::holds_session() const {
  return static_cast<bool>(session_->soup);
}

void start_prober::check_early() {
  early_ = begin_check(session_, start_address_);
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
  check_ref check = std::exchange(early_, nullptr);
  if (!check || !is_fresh(*check)) check = begin_check(session_, start_address_);
  if (check->outcome) {
    respond(request, start_probe_status(*check->outcome));
  } else {
    check->waiting.push_back(gobject_ref<WebKitURISchemeRequest>::share(request));
  }
}

}  // namespace qelto::platform::gtk
