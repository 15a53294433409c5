/* A time-stamping shim for the phase trace (startup_bench.py trace), preloaded into the program
 * under test and nowhere else: never built into the product. It watches, in the UI process, what
 * both the product and the bare window call anyway: the first load of a web view, its load
 * events and policy questions, the start of its event loop, the window's presentation, mapping and
 * first drawn frame, each request to a custom URI scheme and its answer, and each call that lets a
 * load go on (the engine's own included; one question may see more than one). Each event is one
 * line "SECONDS EVENT DETAIL" (CLOCK_MONOTONIC) appended to the file named by QELTO_TRACE_FILE.
 *
 * GTK and WebKitGTK are looked up where the program has already loaded them (the product loads
 * them late, in its window module), so the shim loads nothing of its own. It removes itself from
 * the environment at once, so the engine's own processes run without it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-object.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int trace_fd = -1;

static void note(const char* event, const char* detail) {
  if (trace_fd < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[1024];
  const int length = snprintf(line, sizeof line, "%lld.%06ld %s %s\n", (long long)now.tv_sec,
                              now.tv_nsec / 1000, event, detail != NULL ? detail : "-");
  if (length > 0) {
    const size_t size = (size_t)length < sizeof line ? (size_t)length : sizeof line - 1;
    if (write(trace_fd, line, size) < 0) trace_fd = -1;
  }
}

__attribute__((constructor)) static void open_trace(void) {
  const char* path = getenv("QELTO_TRACE_FILE");
  if (path != NULL) trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  unsetenv("LD_PRELOAD");
  unsetenv("QELTO_TRACE_FILE");
  /* The program's own libraries are loaded by now; its main function has not begun. */
  note("libraries-loaded", "-");
}

typedef void (*any_function)(void);

/* A function of an already loaded library, or NULL. */
static any_function loaded_function(const char* library, const char* name) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == NULL) return NULL;
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  any_function function = NULL;
  memcpy(&function, &symbol, sizeof function);
  return function;
}

static any_function webkit_function(const char* name) {
  return loaded_function("libwebkitgtk-6.0.so.4", name);
}

static any_function gtk_function(const char* name) {
  return loaded_function("libgtk-4.so.1", name);
}

static any_function gio_function(const char* name) {
  return loaded_function("libgio-2.0.so.0", name);
}

static const char* view_uri(gpointer view) {
  const char* (*get_uri)(gpointer) =
      (const char* (*)(gpointer))webkit_function("webkit_web_view_get_uri");
  return get_uri != NULL ? get_uri(view) : NULL;
}

static void on_load_changed(gpointer view, int event, gpointer data) {
  (void)data;
  static const char* const names[] = {"load-started", "load-redirected", "load-committed",
                                      "load-finished"};
  if (event >= 0 && event < 4) note(names[event], view_uri(view));
}

static gulong after_paint_handler;

static void on_after_paint(gpointer clock, gpointer data) {
  (void)data;
  note("window-drawn", "-");
  g_signal_handler_disconnect(clock, after_paint_handler);
}

static void on_map(gpointer window, gpointer data) {
  (void)data;
  note("window-mapped", "-");
  gpointer (*frame_clock)(gpointer) =
      (gpointer(*)(gpointer))gtk_function("gtk_widget_get_frame_clock");
  gpointer clock = frame_clock != NULL ? frame_clock(window) : NULL;
  if (clock != NULL) {
    after_paint_handler = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), NULL);
  }
}

/* Policy questions: an emission hook sees each one before any handler can stop the emission.
 * The detail is the navigation's target, or "response" / "new-window". */
enum { navigation_action = 0, new_window_action = 1 };

static const char* navigation_target(gpointer decision) {
  gpointer (*action_of)(gpointer) = (gpointer(*)(gpointer))webkit_function(
      "webkit_navigation_policy_decision_get_navigation_action");
  gpointer (*request_of)(gpointer) =
      (gpointer(*)(gpointer))webkit_function("webkit_navigation_action_get_request");
  const char* (*uri_of)(gpointer) =
      (const char* (*)(gpointer))webkit_function("webkit_uri_request_get_uri");
  if (action_of == NULL || request_of == NULL || uri_of == NULL) return NULL;
  gpointer action = action_of(decision);
  gpointer request = action != NULL ? request_of(action) : NULL;
  return request != NULL ? uri_of(request) : NULL;
}

static gboolean on_decide_policy(GSignalInvocationHint* hint, guint count, const GValue* values,
                                 gpointer data) {
  (void)hint, (void)data;
  if (count < 3) return TRUE;
  const int type = g_value_get_enum(&values[2]);
  gpointer decision = g_value_get_object(&values[1]);
  note("policy-asked", type == navigation_action   ? navigation_target(decision)
                       : type == new_window_action ? "new-window"
                                                   : "response");
  return TRUE;
}

static void watch_policy(gpointer view) {
  const guint signal = g_signal_lookup("decide-policy", G_OBJECT_TYPE(view));
  if (signal != 0) g_signal_add_emission_hook(signal, 0, on_decide_policy, NULL, NULL);
}

void webkit_web_view_load_uri(gpointer view, const char* uri) {
  static int first = 1;
  note("load-uri", uri);
  if (first) {
    first = 0;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    watch_policy(view);
  }
  void (*real)(gpointer, const char*) =
      (void (*)(gpointer, const char*))webkit_function("webkit_web_view_load_uri");
  if (real != NULL) real(view, uri);
}

int g_application_run(gpointer application, int argc, char** argv) {
  note("loop-run", "-");
  int (*real)(gpointer, int, char**) =
      (int (*)(gpointer, int, char**))gio_function("g_application_run");
  return real != NULL ? real(application, argc, argv) : 1;
}

void gtk_window_present(gpointer window) {
  static int first = 1;
  note("window-present", "-");
  if (first) {
    first = 0;
    g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
  }
  void (*real)(gpointer) = (void (*)(gpointer))gtk_function("gtk_window_present");
  if (real != NULL) real(window);
}

/* Custom URI scheme requests: asked when the handler is called, answered when it finishes. */
struct scheme_handler {
  void (*callback)(gpointer request, gpointer data);
  gpointer data;
  GDestroyNotify destroy;
};

static const char* scheme_request_uri(gpointer request) {
  const char* (*get_uri)(gpointer) =
      (const char* (*)(gpointer))webkit_function("webkit_uri_scheme_request_get_uri");
  return get_uri != NULL ? get_uri(request) : NULL;
}

static void on_scheme_request(gpointer request, gpointer data) {
  const struct scheme_handler* handler = data;
  note("scheme-asked", scheme_request_uri(request));
  handler->callback(request, handler->data);
}

static void release_scheme_handler(gpointer data) {
  struct scheme_handler* handler = data;
  if (handler->destroy != NULL) handler->destroy(handler->data);
  free(handler);
}

void webkit_web_context_register_uri_scheme(gpointer context, const char* scheme,
                                            void (*callback)(gpointer, gpointer), gpointer data,
                                            GDestroyNotify destroy) {
  void (*real)(gpointer, const char*, void (*)(gpointer, gpointer), gpointer, GDestroyNotify) =
      (void (*)(gpointer, const char*, void (*)(gpointer, gpointer), gpointer,
                GDestroyNotify))webkit_function("webkit_web_context_register_uri_scheme");
  struct scheme_handler* handler = malloc(sizeof *handler);
  if (real == NULL || handler == NULL) {
    free(handler);
    if (real != NULL) real(context, scheme, callback, data, destroy);
    return;
  }
  handler->callback = callback;
  handler->data = data;
  handler->destroy = destroy;
  real(context, scheme, on_scheme_request, handler, release_scheme_handler);
}

void webkit_uri_scheme_request_finish_with_response(gpointer request, gpointer response) {
  note("scheme-answered", scheme_request_uri(request));
  void (*real)(gpointer, gpointer) = (void (*)(gpointer, gpointer))webkit_function(
      "webkit_uri_scheme_request_finish_with_response");
  if (real != NULL) real(request, response);
}

void webkit_uri_scheme_request_finish(gpointer request, gpointer stream, gint64 length,
                                      const char* type) {
  note("scheme-answered", scheme_request_uri(request));
  void (*real)(gpointer, gpointer, gint64, const char*) = (void (*)(
      gpointer, gpointer, gint64, const char*))webkit_function("webkit_uri_scheme_request_finish");
  if (real != NULL) real(request, stream, length, type);
}

void webkit_policy_decision_use(gpointer decision) {
  note("policy-used", "-");
  void (*real)(gpointer) = (void (*)(gpointer))webkit_function("webkit_policy_decision_use");
  if (real != NULL) real(decision);
}
