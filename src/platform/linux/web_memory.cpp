#include "src/platform/linux/web_memory.hpp"

#include <cstring>
#include <memory>
#include <string_view>

#include "config/local_origin.hpp"

namespace qelto::platform::gtk {
namespace {

// The heavy pages of a point-of-sale application keep a web process at 100-200 MB and the
// network process at 20-30 MB. The engine releases caches from the conservative fraction of the
// limit and critical memory from the strict one; far above normal use, so normal use never
// triggers it, yet a runaway page is held near the budget without a reload.
constexpr unsigned web_process_limit_mb = 1024;
constexpr double web_process_conservative = 0.33;  // about 340 MB
constexpr double web_process_strict = 0.5;         // 512 MB
constexpr unsigned network_process_limit_mb = 256;
constexpr double network_process_conservative = 0.33;  // about 85 MB
constexpr double network_process_strict = 0.5;         // 128 MB
constexpr double never_kill = 0.0;
constexpr double poll_interval_s = 30.0;

using memory_settings =
    std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;

memory_settings new_memory_settings(unsigned limit_mb, double conservative, double strict) {
  memory_settings settings(webkit_memory_pressure_settings_new(),
                           &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), conservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), strict);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), never_kill);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), poll_interval_s);
  return settings;
}

// The engine's switch for process swaps on cross-site navigations, a per-view feature.
constexpr const char* process_swap_feature = "ProcessSwapOnCrossSiteNavigation";

void set_process_swap(WebKitWebView* view, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
    WebKitFeature* feature = webkit_feature_list_get(features, index);
    if (std::strcmp(webkit_feature_get_identifier(feature), process_swap_feature) == 0) {
      webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view), feature, enabled);
    }
  }
  webkit_feature_list_unref(features);
}

bool is_local_page(const char* address) {
  const std::string_view scheme = config::local_page_scheme;
  return address != nullptr && std::strncmp(address, scheme.data(), scheme.size()) == 0 &&
         address[scheme.size()] == ':';
}

// Once a page other than the built-in ones has committed, swaps are the engine's again.
void restore_process_swap(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED || is_local_page(webkit_web_view_get_uri(view))) return;
  set_process_swap(view, true);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&restore_process_swap),
                                       nullptr);
}

}  // namespace

void bound_network_process_memory() {
  const memory_settings settings = new_memory_settings(
      network_process_limit_mb, network_process_conservative, network_process_strict);
  webkit_network_session_set_memory_pressure_settings(settings.get());
}

gobject_ref<WebKitWebContext> new_bounded_web_context() {
  const memory_settings settings =
      new_memory_settings(web_process_limit_mb, web_process_conservative, web_process_strict);
  return gobject_ref<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings.get(), nullptr)));
}

void share_first_process_with_hosted_app(WebKitWebView* view) {
  set_process_swap(view, false);
  g_signal_connect(view, "load-changed", G_CALLBACK(&restore_process_swap), nullptr);
}

}  // namespace qelto::platform::gtk
