#include "src/platform/linux/web_settings.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/linux/gobject_ref.hpp"
#include "src/values/language_tag.hpp"

namespace qelto::platform::gtk {
namespace {

// Sync access handles ("AccessHandle") do not work here: the engine's shared file handle exists
// on Apple's systems only, so createSyncAccessHandle rejects with NotSupportedError at once. The
// switch stays on all the same, as the engine gives writable streams (createWritable, the only
// way to write to the origin-private file system) only together with it.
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

// The user's locale names, most wanted first, as GLib reads them from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG ("C" last).
std::vector<std::string_view> locale_names() {
  std::vector<std::string_view> names;
  for (const char* const* locale = g_get_language_names(); *locale != nullptr; ++locale) {
    names.emplace_back(*locale);
  }
  return names;
}

// The engine's form of a list of names: pointers into `names`, then null.
std::vector<const char*> null_terminated(const std::vector<std::string>& names) {
  std::vector<const char*> pointers;
  pointers.reserve(names.size() + 1);
  for (const std::string& name : names) pointers.push_back(name.c_str());
  pointers.push_back(nullptr);
  return pointers;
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

void set_page_languages(WebKitWebContext* context) {
  const std::vector<std::string> tags = values::preferred_language_tags(locale_names());
  webkit_web_context_set_preferred_languages(context, null_terminated(tags).data());
}

}  // namespace qelto::platform::gtk
