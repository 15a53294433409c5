/* The bare platform for the start-up benchmark: a minimal WebKitGTK 6.0 program that opens a
 * 1280x820 window on a page served from a custom scheme, and reports its first paint exactly as
 * the shell's test probe does ("paint <address>" on standard output). */
#include <stdio.h>
#include <webkit/webkit.h>

static GBytes* page;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_bytes(page);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(page), "text/html");
  g_object_unref(stream);
}

static void on_paint(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(value);
  printf("paint %s\n", text);
  fflush(stdout);
  g_free(text);
}

static void activate(GApplication* app, gpointer data) {
  (void)data;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      "requestAnimationFrame(() => requestAnimationFrame(() => "
      "window.webkit.messageHandlers.bare_paint.postMessage(location.href)));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL,
      NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::bare_paint", G_CALLBACK(on_paint), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "bare_paint", NULL);
  GtkWidget* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                 "user-content-manager", content, NULL);
  g_object_unref(content);
  g_object_unref(context);
  GtkWidget* window = gtk_application_window_new(GTK_APPLICATION(app));
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_set_child(GTK_WINDOW(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: bare_webkit PAGE_FILE\n", stderr);
    return 2;
  }
  gchar* contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &contents, &length, NULL)) return 1;
  page = g_bytes_new_take(contents, length);
  GtkApplication* app = gtk_application_new("org.example.qelto.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  char* no_arguments[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, no_arguments);
  g_object_unref(app);
  g_bytes_unref(page);
  return status;
}
