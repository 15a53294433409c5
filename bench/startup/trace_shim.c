/* A time-stamping shim for the phase trace (startup_bench.py trace), preloaded into the program
 * under test and nowhere else: never built into the product. It watches, in the UI process, what
 * both the product and the bare window call anyway: the first load of a web view, its load
 * events, and the window's presentation, mapping and first drawn frame. Each event is one line
 * "SECONDS EVENT DETAIL" (CLOCK_MONOTONIC) appended to the file named by QELTO_TRACE_FILE.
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

__attribute__((constructor)) static void open_trace(void) {
  const char* path = getenv("QELTO_TRACE_FILE");
  if (path != NULL) trace_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  unsetenv("LD_PRELOAD");
  unsetenv("QELTO_TRACE_FILE");
}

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

void webkit_web_view_load_uri(gpointer view, const char* uri) {
  static int first = 1;
  note("load-uri", uri);
  if (first) {
    first = 0;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  void (*real)(gpointer, const char*) =
      (void (*)(gpointer, const char*))webkit_function("webkit_web_view_load_uri");
  if (real != NULL) real(view, uri);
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
