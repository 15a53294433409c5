// A bare web view in a window, without the shell: loads the address it is given (certificate
// errors ignored, as for a certificate the system trusts) with each feature named after it
// switched on ("Name") or off ("-Name"), and prints the page's title each time it changes. It
// shows what the engine itself allows a page.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

struct options {
  const char* address;
  std::vector<std::string_view> features;
};

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || *title == '\0') return;
  std::printf("title %s\n", title);
  std::fflush(stdout);
}

void set_features(WebKitSettings* settings, const std::vector<std::string_view>& named) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (std::string_view name : named) {
    const bool enabled = !name.starts_with('-');
    if (!enabled) name.remove_prefix(1);
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
      WebKitFeature* feature = webkit_feature_list_get(features, index);
      if (name == webkit_feature_get_identifier(feature)) {
        webkit_settings_set_feature_enabled(settings, feature, enabled ? TRUE : FALSE);
      }
    }
  }
  webkit_feature_list_unref(features);
}

void on_activate(GtkApplication* app, gpointer data) {
  const auto& given = *static_cast<const options*>(data);
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
  g_object_unref(session);
  set_features(webkit_web_view_get_settings(view), given.features);
  g_signal_connect(view, "notify::title", G_CALLBACK(&on_title), nullptr);
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, given.address);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s address [feature | -feature]...\n", argv[0]);
    return 2;
  }
  options given{argv[1], {argv + 2, argv + argc}};
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(&on_activate), &given);
  const int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
