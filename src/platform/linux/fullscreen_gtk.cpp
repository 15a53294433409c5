#include "src/platform/linux/fullscreen_gtk.hpp"

namespace qelto::platform::gtk {
namespace {

// Whether the window itself is to be full screen (the till mode, then each F11), as opposed to
// the full screen that a page element asks for. Owned by the window.
struct fullscreen_choice {
  GtkWindow* window;
  bool window_fullscreen;
};

// F11 in the capture phase, before the page: the browser's key, which a page cannot take.
gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                        gpointer data) {
  auto& choice = *static_cast<fullscreen_choice*>(data);
  const auto modifiers = static_cast<GdkModifierType>(
      state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
  if (keyval != GDK_KEY_F11 || modifiers != 0) return FALSE;
  choice.window_fullscreen = !gtk_window_is_fullscreen(choice.window);
  if (choice.window_fullscreen) {
    gtk_window_fullscreen(choice.window);
  } else {
    gtk_window_unfullscreen(choice.window);
  }
  return TRUE;
}

// WebKit takes the window out of full screen when a page element leaves it; a window that is
// full screen of its own stays so (true stops WebKit's own handling).
gboolean on_leave_fullscreen(WebKitWebView*, gpointer data) {
  return static_cast<const fullscreen_choice*>(data)->window_fullscreen ? TRUE : FALSE;
}

}  // namespace

void attach_fullscreen(GtkWindow* window, WebKitWebView* view, bool start_fullscreen) {
  auto* choice = new fullscreen_choice{window, start_fullscreen};
  g_object_set_data_full(G_OBJECT(window), "qelto-fullscreen", choice,
                         [](gpointer data) { delete static_cast<fullscreen_choice*>(data); });
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), choice);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  // The view goes with the window, before the window's data.
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), choice);
  if (start_fullscreen) gtk_window_fullscreen(window);
}

}  // namespace qelto::platform::gtk
