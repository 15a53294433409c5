#include "src/platform/linux/web_settings.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {
namespace {

constexpr std::array<std::string_view, 5> storage_features = {
    "StorageAPI", "StorageAPIEstimate", "FileSystem", "FileSystemWritableStream", "AccessHandle"};

bool is_storage_feature(std::string_view identifier) {
  for (std::string_view feature : storage_features) {
    if (feature == identifier) return true;
  }
  return false;
}

void add_product_to_user_agent(WebKitSettings* settings, std::string_view product_name,
                               std::string_view version) {
  const std::string name(product_name);
  const std::string number(version);
  webkit_settings_set_user_agent_with_application_details(settings, name.c_str(), number.c_str());
}

}  // namespace

void apply_web_settings(WebKitWebView* view, std::string_view product_name,
                        std::string_view version) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
    WebKitFeature* feature = webkit_feature_list_get(features, index);
    if (is_storage_feature(webkit_feature_get_identifier(feature))) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);

  add_product_to_user_agent(settings, product_name, version);
}

std::string product_user_agent(std::string_view product_name, std::string_view version) {
  auto settings = gobject_ref<WebKitSettings>::adopt(webkit_settings_new());
  add_product_to_user_agent(settings.get(), product_name, version);
  return webkit_settings_get_user_agent(settings.get());
}

}  // namespace qelto::platform::gtk
