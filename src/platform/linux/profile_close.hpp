// The end of the web view's profile. The engine's network process writes it: cookies as they
// change, local storage in a transaction that it commits 500 ms after the first change or when it
// ends. It ends only once this process lets the profile go, and then finishes on its own: a
// program that exits at once leaves that write still pending, so a restart right away can read
// the old data (or none, while the database is still locked).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>

#include "src/platform/linux/web_profile.hpp"

namespace qelto::platform::gtk {

// Long enough for the engine's network process to write and exit on a loaded machine (it takes
// tens of milliseconds on an idle one); short enough that the exit stays prompt when that
// process is stuck.
inline constexpr std::chrono::milliseconds profile_write_limit{3000};
// The same for the page's last writes when its window closes.
inline constexpr std::chrono::milliseconds pending_write_limit{2000};

// A page's writes travel to the network process on their own connection; a write still on its
// way when the profile goes is lost. So closing `window` (the window's own close request, from
// the user or the window manager) hides the window as soon as the page has been presented once
// more (at most 0.3 s), then waits for one storage request of the page in `view` to be answered
// by the network process, which answers in order, at most `limit`; then the window is destroyed.
void close_after_pending_writes(GtkWindow* window, WebKitWebView* view,
                                std::chrono::milliseconds limit);

// Waits in the event loop until the engine's web processes, whose pages must be closed already,
// have exited or gone idle (their pages' unload handlers have run), at most `limit` or 3 s;
// then drops the profile and waits until the engine's network processes (children of this
// process) have exited, at most `limit` again. Web processes still running a short while after
// (one that ran a shared worker outlives the profile, and holds the network process) are ended.
void close_web_profile(web_profile profile, std::chrono::milliseconds limit);

}  // namespace qelto::platform::gtk
