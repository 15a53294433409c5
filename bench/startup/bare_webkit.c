/* The bare platform for the benchmarks: a minimal WebKitGTK 6.0 program with the engine's
 * defaults that opens a 1280x820 window on one page, either an address loaded directly or a page
 * file served from a custom scheme (as the shell serves its bootstrap page). With
 * --no-process-swap, a navigation to another site stays in the first web process, as the shell's
 * first navigation does. Nothing is injected into its pages: the benchmarks watch its window from
 * outside. */
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static GBytes* page;
static const char* address;
static gboolean no_process_swap;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page), "text/html");
  g_object_unref(stream);
}

/* What went wrong, on standard error, for the benchmark's report of a paint that was not seen. */
static gboolean report_failed_load(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                                   GError* error, gpointer data) {
  (void)view, (void)event, (void)data;
  fprintf(stderr, "bare_webkit: the load of %s failed: %s\n", uri, error->message);
  return FALSE;
}

static void report_ended_process(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
  (void)view, (void)data;
  fprintf(stderr, "bare_webkit: the web process ended (%s)\n",
          reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                                                               : "ended through the API");
}

static void activate(GApplication* app, gpointer data) {
  (void)data;
  WebKitWebContext* context = webkit_web_context_new();
  if (page != NULL) {
    webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), "bare");
  }
  GtkWidget* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL);
  g_object_unref(context);
  if (no_process_swap) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
      WebKitFeature* feature = webkit_feature_list_get(features, index);
      if (strcmp(webkit_feature_get_identifier(feature), "ProcessSwapOnCrossSiteNavigation") == 0) {
        webkit_settings_set_feature_enabled(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                            feature, FALSE);
      }
    }
    webkit_feature_list_unref(features);
  }
  g_signal_connect(view, "load-failed", G_CALLBACK(report_failed_load), NULL);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(report_ended_process), NULL);
  GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(app));
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           page != NULL ? "bare://page/index.html" : address);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[3], "--no-process-swap") == 0) {
    no_process_swap = TRUE;
    argc = 3;
  }
  if (argc == 3 && strcmp(argv[1], "--page") == 0) {
    gchar* contents = NULL;
    gsize length = 0;
    if (!g_file_get_contents(argv[2], &contents, &length, NULL)) return 1;
    page = g_bytes_new_take(contents, length);
  } else if (argc == 2) {
    address = argv[1];
  } else {
    fputs("usage: bare_webkit ADDRESS | bare_webkit --page PAGE_FILE [--no-process-swap]\n",
          stderr);
    return 2;
  }
  GtkApplication* app = gtk_application_new("org.example.qelto.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  char* no_arguments[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, no_arguments);
  g_object_unref(app);
  if (page != NULL) g_bytes_unref(page);
  return status;
}
