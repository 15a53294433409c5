/*
 * Loads and saves the profile's site settings, and turns an address into the origin text under
 * which the answers are kept.
 */
#include "src/platform/linux/site_store.hpp"

#include <webkit/webkit.h>

#include "src/platform/linux/gobject_ref.hpp"

namespace qelto::platform::gtk {

site_store site_store::open(const std::filesystem::path& data_folder) {
  site_store store{data_folder / site_settings::settings_file_name, {}};
  store.state = site_settings::load_settings(store.file).state;
  return store;
}

void site_store::save() const {
  static_cast<void>(site_settings::save_settings(file, state));
}

std::string origin_of(const char* address) {
  if (address == nullptr) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(address);
  if (origin == nullptr) return {};
  const glib_string text(webkit_security_origin_to_string(origin));
  // The text is a separate allocation, so the origin can be released before it is read.
  webkit_security_origin_unref(origin);
  return text ? std::string(text.get()) : std::string();
}

}  // namespace qelto::platform::gtk
