// The default window icon, compiled into the program from the icon files.
#pragma once

namespace qelto::platform::gtk {

// Makes the compiled-in icon the default icon of every window (through the icon theme, which is
// how GTK 4 names window icons). Needs the display, so it runs once GTK is set up.
void install_default_window_icon();

}  // namespace qelto::platform::gtk
