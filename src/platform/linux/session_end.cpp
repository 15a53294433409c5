/*
 * Turns Unix signals and the session manager's messages into a single run of the close callback,
 * and answers the manager once that close is over. The constructor installs the signal sources and
 * sends off a registration; its reply brings the client path, and only then are the manager's
 * messages subscribed to. Every callback holds its own shared reference to the one state, since a
 * registration can finish after the watch is gone. The call to closed() belongs after the close
 * and before the watch is destroyed.
 */
#include "src/platform/linux/session_end.hpp"

#include <glib-unix.h>

#include <array>
#include <csignal>
#include <string>
#include <utility>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {

// The session manager's client protocol (org.gnome.SessionManager, the interface GTK's own
// session support speaks): the client registers, and is then sent QueryEndSession, EndSession,
// CancelEndSession and Stop on its own object, answering the first two with EndSessionResponse.
namespace {
constexpr const char* manager_name = "org.gnome.SessionManager";
constexpr const char* manager_path = "/org/gnome/SessionManager";
constexpr const char* manager_interface = "org.gnome.SessionManager";
constexpr const char* client_interface = "org.gnome.SessionManager.ClientPrivate";
constexpr int response_time_limit_ms = 1000;
constexpr std::array<int, 3> end_signals = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

struct session_end_watch::state {
  std::function<void()> close_carefully;
  gobject_ref<GDBusConnection> bus;
  gobject_ref<GCancellable> cancellable = gobject_ref<GCancellable>::adopt(g_cancellable_new());
  std::string client_path;  // once registered
  guint subscription = 0;
  std::array<guint, end_signals.size()> signal_sources{};
  bool answer_end_when_closed = false;
  bool closing = false;

  void close() {
    // The flag is set before the callback runs, so SIGTERM followed by EndSession, or a call from
    // inside the callback, still closes once.
    if (std::exchange(closing, true)) return;
    close_carefully();
  }

  void respond(bool synchronously) const {
    GVariant* parameters = g_variant_new("(bs)", TRUE, "");
    // The blocking form is for the end of the run, when a message merely queued could be lost with
    // the process; it waits one second at most. The other form leaves the event loop free.
    if (synchronously) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus.get(), manager_name, client_path.c_str(), client_interface, "EndSessionResponse",
          parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, response_time_limit_ms, nullptr, nullptr);
      if (reply != nullptr) g_variant_unref(reply);
    } else {
      g_dbus_connection_call(bus.get(), manager_name, client_path.c_str(), client_interface,
                             "EndSessionResponse", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                             response_time_limit_ms, nullptr, nullptr, nullptr);
    }
  }
};

namespace {

using state_ref = std::shared_ptr<session_end_watch::state>;

gboolean on_end_signal(gpointer data) {
  (*static_cast<state_ref*>(data))->close();
  return G_SOURCE_CONTINUE;  // a second signal while closing changes nothing
}

void on_client_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* signal_name, GVariant*, gpointer data) {
  auto& state = **static_cast<state_ref*>(data);
  const std::string name(signal_name);
  if (name == "QueryEndSession") {
    state.respond(false);  // nothing to hold the end for: the close itself is bounded
  } else if (name == "EndSession") {
    // Set before close(), which may do its work before it returns, and set even when a signal has
    // already begun the close, so that the manager still gets its answer.
    state.answer_end_when_closed = true;
    state.close();
  } else if (name == "Stop") {
    state.close();
  }
}

void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the reference made for this call, so each return below frees it and the state lives
  // until the end of the function.
  const std::unique_ptr<state_ref> owner(static_cast<state_ref*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // no session manager of this kind, or the watch is gone
  auto& state = **owner;
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  // The path points into the reply, so it is copied before the reply is released.
  state.client_path = path;
  g_variant_unref(reply);
  state.subscription = g_dbus_connection_signal_subscribe(
      state.bus.get(), manager_name, client_interface, nullptr, state.client_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &on_client_signal, new state_ref(*owner),
      [](gpointer held) { delete static_cast<state_ref*>(held); });
}

}  // namespace

session_end_watch::session_end_watch(GApplication* app, std::function<void()> close_carefully)
    : state_(std::make_shared<state>()) {
  state_->close_carefully = std::move(close_carefully);
  // Installed before the bus is looked for, so the signals work without one too.
  for (std::size_t index = 0; index < end_signals.size(); ++index) {
    state_->signal_sources[index] = g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, end_signals[index], &on_end_signal, new state_ref(state_),
        [](gpointer held) { delete static_cast<state_ref*>(held); });
  }
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus == nullptr) return;  // no session bus
  state_->bus = gobject_ref<GDBusConnection>::share(bus);
  // The string belongs to the environment, so the variable is unset only once the message holds a
  // copy.
  const char* startup_id = g_getenv("DESKTOP_AUTOSTART_ID");
  g_dbus_connection_call(bus, manager_name, manager_path, manager_interface, "RegisterClient",
                         g_variant_new("(ss)", g_application_get_application_id(app),
                                       startup_id != nullptr ? startup_id : ""),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         state_->cancellable.get(), &on_registered, new state_ref(state_));
  // The id is the launcher's, for this one registration only.
  g_unsetenv("DESKTOP_AUTOSTART_ID");
}

session_end_watch::~session_end_watch() {
  // The sources are all still there, as their callback never removes itself.
  for (const guint source : state_->signal_sources) g_source_remove(source);
  // A registration still under way now ends without a reply, so on_registered subscribes to
  // nothing.
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->subscription != 0) {
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
  }
  if (!state_->client_path.empty()) {
    // Leaving of its own accord: the session manager is not to restart it or wait for it.
    g_dbus_connection_call(state_->bus.get(), manager_name, manager_path, manager_interface,
                           "UnregisterClient", g_variant_new("(o)", state_->client_path.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, response_time_limit_ms, nullptr,
                           nullptr, nullptr);
    // The call above is only queued; the flush sends it out before the program can exit.
    g_dbus_connection_flush_sync(state_->bus.get(), nullptr, nullptr);
  }
}

void session_end_watch::closed() {
  // After a signal or Stop alone nobody waits for an answer, so none is sent.
  if (state_->answer_end_when_closed && !state_->client_path.empty()) state_->respond(true);
}

}  // namespace qelto::platform::gtk
