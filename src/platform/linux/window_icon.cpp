#include "src/platform/linux/window_icon.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace qelto::platform::gtk {
namespace {

// GTK's X11 backend takes some 20 ms to hand a 256-pixel icon to the window manager, which
// draws window icons far smaller; the larger files serve the desktop entry, not the window.
constexpr long largest_window_icon = 128;

}  // namespace

void install_default_window_icon() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), window_icon_theme_root);
  gtk_window_set_default_icon_name(window_icon_name);
}

void give_window_the_icon(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
  gchar** sizes =
      g_resources_enumerate_children(window_icon_theme_root, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (sizes == nullptr) return;
  GList* textures = nullptr;
  for (gchar** size = sizes; *size != nullptr; ++size) {
    // Each size is a folder named with its slash: "32x32/".
    if (std::strtol(*size, nullptr, 10) > largest_window_icon) continue;
    const std::string path =
        std::string(window_icon_theme_root) + "/" + *size + "apps/" + window_icon_name + ".png";
    if (g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                             nullptr)) {
      textures = g_list_append(textures, gdk_texture_new_from_resource(path.c_str()));
    }
  }
  g_strfreev(sizes);
  if (textures != nullptr) gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), textures);
  g_list_free_full(textures, g_object_unref);
}

}  // namespace qelto::platform::gtk
