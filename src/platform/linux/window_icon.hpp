// The default window icon, compiled into the program from the icon files as a small icon theme
// in the resource tree: <root>/<size>/apps/<name>.png, the layout GTK wants of resource paths.
#pragma once

namespace qelto::platform::gtk {

inline constexpr const char* window_icon_theme_root = "/qelto/icons";
inline constexpr const char* window_icon_name = "qelto-window-icon";
// The context carries the icon at the desktop's usual window icon size; GTK takes every size the
// theme has when it sets a window's icon.
inline constexpr const char* standard_window_icon_resource =
    "/qelto/icons/32x32/apps/qelto-window-icon.png";

// Makes the compiled-in icon the default icon of every window (through the icon theme, which is
// how GTK 4 names window icons). Needs the display, so it runs once GTK is set up.
void install_default_window_icon();

}  // namespace qelto::platform::gtk
