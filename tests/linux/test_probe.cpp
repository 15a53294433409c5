/*
 * Hooks into GTK's list of toplevel windows, waits for a web view to be placed in a new window,
 * then connects that view to standard input and output. Page events arrive as WebKit signals and
 * go straight out as report lines. Commands take the other way: on_input reads a line, run_command
 * splits it and either answers at once or, for a script, leaves the answer to on_evaluated.
 * Everything runs on the main loop, and the shared probe_target is emptied when the window is
 * destroyed, so later commands do not touch dead widgets.
 */
#include "tests/linux/test_probe.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::window_tests {
namespace {

using platform::gtk::glib_error;
using platform::gtk::glib_string;
using platform::gtk::gobject_ref;

// The same name is spelled out inside paint_script, so the two must change together.
constexpr const char* paint_handler = "qelto_probe_paint";
// A frame callback runs before its frame is painted. The second one, requested from within the
// first, therefore runs only when the next frame is due, after the first has been produced.
constexpr const char* paint_script =
    "requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.qelto_probe_paint.postMessage(location.href)));";

// Flushes each line, since output to a pipe is otherwise held back in a buffer while the test
// waits for it.
void report(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Both pointers are set together and cleared together, so checking `window` covers `view` too.
// Neither holds a reference.
struct probe_target {
  WebKitWebView* view;
  GtkWindow* window;
};

// Each finished load; and each commit, with whether spell checking was on at that moment.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri != nullptr ? uri : "";
  if (event == WEBKIT_LOAD_COMMITTED) {
    const bool spelling =
        webkit_web_context_get_spell_checking_enabled(webkit_web_view_get_context(view));
    report(std::string("committed ") + (spelling ? "1 " : "0 ") + address);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    report("load " + address);
  }
}

void on_paint(WebKitUserContentManager*, JSCValue* value, gpointer) {
  glib_string text(jsc_value_to_string(value));
  report(std::string("paint ") + text.get());
}

// Completes an `eval`. `data` is the id that run_command duplicated; it is copied and freed first,
// so the early returns below do not leak it.
void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  const std::string id(static_cast<char*>(data));
  g_free(data);
  GError* raw_error = nullptr;
  auto value = gobject_ref<JSCValue>::adopt(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  const glib_error error(raw_error);
  if (error) {
    report("error " + id + " " + error->message);
    return;
  }
  // An exception can also be left pending on the value's context without the call itself failing;
  // it is reported as an error just the same.
  JSCException* exception = jsc_context_get_exception(jsc_value_get_context(value.get()));
  if (exception != nullptr) {
    report("error " + id + " " + jsc_exception_get_message(exception));
    return;
  }
  // A value with no JSON form, such as undefined, gives null here and is reported as the bare word
  // "undefined".
  glib_string json(jsc_value_to_json(value.get(), 0));
  report("result " + id + " " + (json ? json.get() : "undefined"));
}

// The size is that of the web view, not of the window. The title comes last because it may contain
// spaces: "state 7 0 1 800 600 My page".
void report_state(const probe_target& target, const std::string& id) {
  bool minimized = false;
  // A window that is not realized has no surface yet and counts as not minimized.
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(target.window))) {
    minimized = (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  }
  const bool visible = gtk_widget_get_visible(GTK_WIDGET(target.window));
  const char* title = gtk_window_get_title(target.window);
  report("state " + id + " " + (minimized ? "1" : "0") + " " + (visible ? "1" : "0") + " " +
         std::to_string(gtk_widget_get_width(GTK_WIDGET(target.view))) + " " +
         std::to_string(gtk_widget_get_height(GTK_WIDGET(target.view))) + " " +
         (title != nullptr ? title : ""));
}

// Searches depth first, the widget itself before its children, and returns the first match. GTK
// gives a widget without a name of its own its type's name, so "GtkLabel" would find the first
// unnamed label.
GtkWidget* find_named(GtkWidget* widget, const std::string& name) {
  if (name == gtk_widget_get_name(widget)) return widget;
  // A button with a custom child has no label, and comparing a string with null is undefined,
  // hence the check first.
  if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr &&
      name == gtk_button_get_label(GTK_BUTTON(widget))) {
    return widget;
  }
  if (GTK_IS_LABEL(widget) && name == gtk_label_get_text(GTK_LABEL(widget))) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_named(child, name)) return found;
  }
  return nullptr;
}

// Where the widget named `name` (or the button or label with that text) is, in the web view's
// coordinates, and its text.
void report_widget(const probe_target& target, const std::string& id, const std::string& name) {
  GtkWidget* widget = find_named(GTK_WIDGET(target.window), name);
  graphene_rect_t bounds{};
  // Computing the bounds fails when the two widgets share no common ancestor; that is answered
  // like a missing widget. The trailing space keeps the empty text field in place.
  if (widget == nullptr || !gtk_widget_compute_bounds(widget, GTK_WIDGET(target.view), &bounds)) {
    report("widget " + id + " 0 0 0 0 0 ");
    return;
  }
  const char* text = GTK_IS_LABEL(widget)    ? gtk_label_get_text(GTK_LABEL(widget))
                     : GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget))
                                             : nullptr;
  // Unlike the check in report_state, this one also asks whether all the parents are visible.
  // Coordinates lose their fraction and can be negative: a bar 40 pixels high directly above the
  // view has y = -40.
  report("widget " + id + " " + (gtk_widget_is_visible(widget) ? "1" : "0") + " " +
         std::to_string(static_cast<int>(bounds.origin.x)) + " " +
         std::to_string(static_cast<int>(bounds.origin.y)) + " " +
         std::to_string(static_cast<int>(bounds.size.width)) + " " +
         std::to_string(static_cast<int>(bounds.size.height)) + " " +
         (text != nullptr ? text : ""));
}

// Splits off two words and leaves the remainder whole: "eval 7 1 + 1" gives verb "eval", id "7"
// and argument "1 + 1", while "state 3" gives an empty argument. An unknown verb gets no answer.
void run_command(const probe_target& target, const std::string& line) {
  const auto first_space = line.find(' ');
  const std::string verb = line.substr(0, first_space);
  const std::string rest = first_space == std::string::npos ? "" : line.substr(first_space + 1);
  const auto second_space = rest.find(' ');
  const std::string id = rest.substr(0, second_space);
  const std::string argument =
      second_space == std::string::npos ? "" : rest.substr(second_space + 1);
  // Replies keep their usual shape so that a waiting test goes on; `minimize` and `close` get no
  // reply in this state.
  if (target.window == nullptr) {
    // The window has gone while the program ends: nothing on screen, nothing to run a script.
    if (verb == "widget") report("widget " + id + " 0 0 0 0 0 ");
    if (verb == "state") report("state " + id + " 0 0 0 0 ");
    if (verb == "eval") report("error " + id + " no window");
    return;
  }
  if (verb == "eval") {
    // Returns before the script has run, so the answers to later commands may come first; the id
    // pairs them up. It is duplicated because the local string is gone by then.
    webkit_web_view_evaluate_javascript(target.view, argument.c_str(), -1, nullptr, nullptr,
                                        nullptr, on_evaluated, g_strdup(id.c_str()));
  } else if (verb == "state") {
    report_state(target, id);
  } else if (verb == "widget") {
    report_widget(target, id, argument);
  } else if (verb == "minimize") {
    gtk_window_minimize(target.window);
    report("done " + id);
  } else if (verb == "close") {
    // Sends no reply of its own. When the window is destroyed as a result, on_window_destroyed
    // empties the target.
    gtk_window_close(target.window);
  }
}

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  const auto& target = *static_cast<const probe_target*>(data);
  // Input and hang-up can be signalled together, so pending lines are read first; a hang-up with
  // nothing left to read removes the watch.
  if ((condition & G_IO_IN) != 0) {
    char* raw_line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &raw_line, &length, nullptr, nullptr);
    glib_string line(raw_line);
    if (status == G_IO_STATUS_NORMAL && line) {
      // `length` includes the line ending, which is stripped here, be it "\n" or "\r\n".
      std::string text(line.get(), length);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      run_command(target, text);
      return G_SOURCE_CONTINUE;
    }
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  return G_SOURCE_REMOVE;  // end of input: the test stopped driving
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  *static_cast<probe_target*>(data) = probe_target{nullptr, nullptr};
}

// Reports the view's loads and paints and answers commands on standard input.
void attach(WebKitWebView* view, GtkWindow* window) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Top frame only, so embedded frames send no paint lines. At document start, so that the frames
  // are counted from the page's beginning.
  WebKitUserScript* script =
      webkit_user_script_new(paint_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive without a listener. The
  // signal's detail must equal the registered name.
  g_signal_connect(manager, (std::string("script-message-received::") + paint_handler).c_str(),
                   G_CALLBACK(on_paint), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, paint_handler, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  // Test runs drive one window; the program may go on for a while once it has gone.
  static probe_target target;
  // Static, because the input watch keeps a pointer to it beyond this call and beyond the window's
  // life.
  target = probe_target{view, window};
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &target);
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input,
                 &target);
  // The watch holds its own reference to the channel, which lives on until on_input removes the
  // watch.
  g_io_channel_unref(input);
}

// The shell places the web view into its window before it starts the first load, so a window's
// child is probed before any of its pages exists.
void on_window_child(GObject* object, GParamSpec*, gpointer) {
  GtkWindow* window = GTK_WINDOW(object);
  GtkWidget* child = gtk_window_get_child(window);
  // The web view, in an overlay of the shell's (for its question bar), maybe in a box below a
  // bar of the shell's.
  if (child != nullptr && GTK_IS_BOX(child)) {
    for (GtkWidget* each = gtk_widget_get_first_child(child); each != nullptr;
         each = gtk_widget_get_next_sibling(each)) {
      if (GTK_IS_OVERLAY(each) || WEBKIT_IS_WEB_VIEW(each)) child = each;
    }
  }
  if (child != nullptr && GTK_IS_OVERLAY(child)) child = gtk_overlay_get_child(GTK_OVERLAY(child));
  // Any other child leaves the signal connected, so the next change of the child is examined
  // again.
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return;
  // Disconnects before attaching, so a later change of the child does not attach twice. The match
  // covers the data pointer as well, which must be null as in on_toplevels_changed.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&on_window_child),
                                       nullptr);
  attach(WEBKIT_WEB_VIEW(child), window);
}

void on_toplevels_changed(GListModel* toplevels, guint position, guint, guint added, gpointer) {
  // Only additions matter: position 1 with 2 added looks at indexes 1 and 2, and a pure removal at
  // none.
  for (guint index = position; index < position + added; ++index) {
    // The list returns a new reference, which the wrapper takes over and drops at the end of each
    // round.
    auto item = gobject_ref<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, index)));
    if (!GTK_IS_WINDOW(item.get())) continue;
    g_signal_connect(item.get(), "notify::child", G_CALLBACK(on_window_child), nullptr);
  }
}

}  // namespace
}  // namespace qelto::window_tests

extern "C" __attribute__((visibility("default"))) void qelto_attach_test_probe() {
  // Reports only changes to the list from here on, so a window that is already in it is not
  // probed.
  g_signal_connect(gtk_window_get_toplevels(), "items-changed",
                   G_CALLBACK(qelto::window_tests::on_toplevels_changed), nullptr);
}
