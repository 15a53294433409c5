// The default window icon, compiled into the program from the icon files as a small icon theme
// in the resource tree: <root>/<size>/apps/<name>.png, the layout GTK wants of resource paths.
#pragma once

// The executable's side reads the icon's file names without GTK.
typedef struct _GtkWindow GtkWindow;  // as GTK declares it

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

// Gives a realized window the compiled-in icon straight from the icon files, in the sizes up to
// 128 pixels. Looking the icon up in the icon theme as the first window is realized would hold
// its first frame back by some 15 ms. GTK keeps this icon: the window took no default at its
// realization, so a default installed after it leaves the window alone.
void give_window_the_icon(GtkWindow* window);

}  // namespace qelto::platform::gtk
