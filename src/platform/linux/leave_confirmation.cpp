#include "src/platform/linux/leave_confirmation.hpp"

#include <string_view>
#include <utility>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

constexpr std::string_view engine_title_prefix = "JavaScript - ";

struct leave_state {
  GtkWindow* window;    // the state lives on the window, no longer than it
  WebKitWebView* view;  // in the window
  std::chrono::milliseconds limit;
  std::string title;
  bool leaving = false;  // the page let the window go: the next close request passes
  bool asking = false;   // inside try_close, which lets a page without a handler go at once
  guint timer = 0;       // while the page has not answered
};

void stop_timer(leave_state& state) {
  if (state.timer != 0) g_source_remove(std::exchange(state.timer, 0U));
}

void leave(leave_state& state) {
  stop_timer(state);
  state.leaving = true;
  if (!state.asking) gtk_window_close(state.window);
}

gboolean on_no_answer(gpointer data) {
  auto& state = *static_cast<leave_state*>(data);
  state.timer = 0;
  leave(state);
  return G_SOURCE_REMOVE;
}

gboolean on_close_request(GtkWindow*, gpointer data) {
  auto& state = *static_cast<leave_state*>(data);
  if (state.leaving) return FALSE;    // on to the careful close
  if (state.timer != 0) return TRUE;  // already asked
  state.timer = g_timeout_add(static_cast<guint>(state.limit.count()), &on_no_answer, &state);
  state.asking = true;
  webkit_web_view_try_close(state.view);
  state.asking = false;
  return state.leaving ? FALSE : TRUE;
}

// The page let the window go, itself or through the user's "Leave".
void on_view_close(WebKitWebView*, gpointer data) {
  leave(*static_cast<leave_state*>(data));
}

// The engine's label that titles a script dialog, somewhere among the view's children.
GtkLabel* find_engine_title(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget) &&
      std::string_view(gtk_label_get_text(GTK_LABEL(widget))).starts_with(engine_title_prefix)) {
    return GTK_LABEL(widget);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkLabel* found = find_engine_title(child)) return found;
  }
  return nullptr;
}

struct retitle {
  gobject_ref<WebKitWebView> view;
  std::string title;
};

// Once the engine has put up its dialog, before it is drawn.
gboolean on_dialog_shown(gpointer data) {
  const auto& pending = *static_cast<const retitle*>(data);
  if (GtkLabel* label = find_engine_title(GTK_WIDGET(pending.view.get()))) {
    gtk_label_set_text(label, pending.title.c_str());
  }
  return G_SOURCE_REMOVE;
}

void free_retitle(gpointer data) {
  delete static_cast<retitle*>(data);
}

// The page asking the user counts as its answer: the user, not the time limit, decides; after
// "Stay" the next close asks again.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto& state = *static_cast<leave_state*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    stop_timer(state);
  }
  g_idle_add_full(G_PRIORITY_HIGH, &on_dialog_shown,
                  new retitle{gobject_ref<WebKitWebView>::share(view), state.title}, &free_retitle);
  return FALSE;  // the engine's own dialog
}

void free_state(gpointer data) {
  auto* state = static_cast<leave_state*>(data);
  stop_timer(*state);
  delete state;
}

}  // namespace

void confirm_leaving(GtkWindow* window, WebKitWebView* view, std::chrono::milliseconds limit,
                     std::string title) {
  auto* state = new leave_state{window, view, limit, std::move(title)};
  g_object_set_data_full(G_OBJECT(window), "qelto-leave-confirmation", state, &free_state);
  g_signal_connect(window, "close-request", G_CALLBACK(&on_close_request), state);
  // Both on the view, which lives no longer than its window.
  g_signal_connect(view, "close", G_CALLBACK(&on_view_close), state);
  g_signal_connect(view, "script-dialog", G_CALLBACK(&on_script_dialog), state);
}

}  // namespace qelto::platform::gtk
