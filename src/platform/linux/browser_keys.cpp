/*
 * Turns keys, mouse buttons and Ctrl+wheel on the window into calls on its web view.
 * attach_browser_keys puts four controllers on the window: three run in the capture phase, ahead
 * of the page, while the general key controller stays in the bubble phase and sees what the page
 * let through. A handler returns TRUE, or claims the gesture, when it acted, and otherwise lets
 * the event go on. No zoom level is stored here: it is read from the view and moved to the
 * neighbouring step.
 */
#include "src/platform/linux/browser_keys.hpp"

#include <array>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

// WebView2's zoom steps, as factors.
constexpr std::array<double, 17> zoom_steps{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

double next_zoom(double current, int direction) {
  if (direction > 0) {
    for (const double step : zoom_steps) {
      if (step > current + 0.001) return step;
    }
    return zoom_steps.back();
  }
  for (auto step = zoom_steps.rbegin(); step != zoom_steps.rend(); ++step) {
    if (*step < current - 0.001) return *step;
  }
  return zoom_steps.front();
}

void zoom(WebKitWebView* view, int direction) {
  webkit_web_view_set_zoom_level(view, next_zoom(webkit_web_view_get_zoom_level(view), direction));
}

void print(GtkWindow* window, WebKitWebView* view) {
  auto operation = gobject_ref<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
  webkit_print_operation_run_dialog(operation.get(), window);
}

// Both pointers are borrowed. The handlers hang on controllers that the window owns, so they do
// not outlast it.
struct key_target {
  GtkWindow* window;
  WebKitWebView* view;
};

// Alt+Left and Alt+Right, before the page: the web view counts arrow keys as handled (they
// scroll), so they would never come back to the window.
gboolean on_history_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                        gpointer data) {
  const auto& target = *static_cast<const key_target*>(data);
  // Masking leaves out Caps Lock and Num Lock, which would otherwise make the comparison below
  // fail.
  const auto modifiers = static_cast<GdkModifierType>(
      state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
  if (modifiers != GDK_ALT_MASK) return FALSE;
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      webkit_web_view_go_back(target.view);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      webkit_web_view_go_forward(target.view);
      return TRUE;
    default:
      return FALSE;
  }
}

// The other keys after the page, which may take them.
gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                        gpointer data) {
  const auto& target = *static_cast<const key_target*>(data);
  const auto modifiers = static_cast<GdkModifierType>(
      state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
  // Control alone: Ctrl+Shift+R and Ctrl+Alt+P are left unhandled.
  const bool ctrl = modifiers == GDK_CONTROL_MASK;
  // Ctrl+plus is Ctrl+Shift+equal on most layouts.
  const bool ctrl_maybe_shift = (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK && modifiers != 0;
  switch (keyval) {
    case GDK_KEY_F5:
      if (modifiers != 0) return FALSE;
      webkit_web_view_reload(target.view);
      return TRUE;
    case GDK_KEY_r:
    // The capital keyval arrives with Caps Lock on, since Shift is ruled out by the test below.
    case GDK_KEY_R:
      if (!ctrl) return FALSE;
      webkit_web_view_reload(target.view);
      return TRUE;
    case GDK_KEY_p:
    case GDK_KEY_P:
      if (!ctrl) return FALSE;
      print(target.window, target.view);
      return TRUE;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      if (!ctrl_maybe_shift) return FALSE;
      zoom(target.view, +1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      if (!ctrl_maybe_shift) return FALSE;
      zoom(target.view, -1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      if (!ctrl) return FALSE;
      webkit_web_view_set_zoom_level(target.view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Buttons 8 and 9: the mouse's back and forward buttons.
void on_button_pressed(GtkGestureClick* gesture, int, double, double, gpointer data) {
  const auto& target = *static_cast<const key_target*>(data);
  constexpr guint back_button = 8;
  constexpr guint forward_button = 9;
  // The gesture listens to every button, so the pressed one has to be asked for.
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  if (button == back_button) {
    webkit_web_view_go_back(target.view);
  } else if (button == forward_button) {
    webkit_web_view_go_forward(target.view);
  } else {
    // Left unclaimed, so that ordinary clicks still reach the page.
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  const auto& target = *static_cast<const key_target*>(data);
  const GdkModifierType state =
      gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  if ((state & GDK_CONTROL_MASK) == 0 || dy == 0.0) return FALSE;
  // Scrolling up gives a negative dy and zooms in. One event moves one step whatever the size of
  // dy: at 1.0, a dy of -1 leads to 1.1.
  zoom(target.view, dy < 0.0 ? +1 : -1);
  return TRUE;
}

void release_target(gpointer data, GClosure*) {
  delete static_cast<key_target*>(data);
}

// Each connection gets its own heap copy of the target, freed with its closure, so no two handlers
// delete the same one.
void connect(gpointer instance, const char* signal, GCallback callback, key_target target) {
  g_signal_connect_data(instance, signal, callback, new key_target(target), release_target,
                        GConnectFlags{});
}

}  // namespace

void attach_browser_keys(GtkWindow* window, WebKitWebView* view) {
  const key_target target{window, view};

  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), target);
  // The window takes ownership of the controller, here and below, so nothing is unreferenced in
  // this function.
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  GtkEventController* history = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(history, GTK_PHASE_CAPTURE);
  connect(history, "key-pressed", G_CALLBACK(on_history_key), target);
  gtk_widget_add_controller(GTK_WIDGET(window), history);

  GtkGesture* buttons = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(buttons), 0);  // every button
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(buttons), GTK_PHASE_CAPTURE);
  connect(buttons, "pressed", G_CALLBACK(on_button_pressed), target);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(buttons));

  // Discrete mode reports whole wheel steps instead of a stream of small movements, each of which
  // would change the zoom by a full step.
  GtkEventController* wheel =
      gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(
          GTK_EVENT_CONTROLLER_SCROLL_VERTICAL | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  connect(wheel, "scroll", G_CALLBACK(on_scroll), target);
  gtk_widget_add_controller(GTK_WIDGET(window), wheel);
}

}  // namespace qelto::platform::gtk
