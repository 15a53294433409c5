// The ends of a run that come from outside the window: SIGTERM, SIGINT and SIGHUP (a session
// manager, systemd at shutdown, a terminal closing, Ctrl+C) and the session manager's end of the
// session (logout, shutdown). Each takes the same careful close as the close button, so that the
// engine's last writes of the profile are made; left to their defaults, the signals would end the
// process at once and the session's end would not wait for it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace qelto::platform::gtk {

class session_end_watch {
 public:
  // `close_carefully` closes every window as the close button does. The session manager is the
  // desktop's org.gnome.SessionManager on `app`'s session bus, when there is one.
  session_end_watch(GApplication* app, std::function<void()> close_carefully);
  ~session_end_watch();
  session_end_watch(const session_end_watch&) = delete;
  session_end_watch& operator=(const session_end_watch&) = delete;

  // The careful close is over (the profile is written): a session manager that asked for the
  // end is told it may go on.
  void closed();

  struct state;

 private:
  std::shared_ptr<state> state_;
};

}  // namespace qelto::platform::gtk
