/*
 * Answers permission checks and keeps a zoom factor per site in a settings file. Both depend on
 * site_origin, where an empty string means that the address has no usable origin.
 */
#include "src/platform/windows/site_preferences.hpp"

#include "src/site_settings/settings_file.hpp"
#include "src/site_settings/site_settings.hpp"
#include "src/url/url.hpp"

namespace qelto::platform::windows {

bool denies_permission(const std::function<bool(std::string_view)>& is_allowed,
                       std::string_view requesting_uri) {
  // Without a policy to ask, or an origin to ask about, the answer is denial.
  if (!is_allowed || site_origin(requesting_uri).empty()) return true;
  return !is_allowed(requesting_uri);
}

std::string site_origin(std::string_view address) {
  const url::parse_result parsed = url::parse(address);
  if (!parsed) return {};
  const url::origin origin = parsed.value().get_origin();
  if (origin.is_opaque()) return {};
  return origin.serialize();
}

double kept_zoom(const std::filesystem::path& file, std::string_view address) {
  const std::string origin = site_origin(address);
  if (origin.empty() || file.empty()) return 1.0;
  return site_settings::find_zoom(site_settings::load_settings(file).state, origin);
}

bool keep_zoom(const std::filesystem::path& file, std::string_view address, double factor) {
  const std::string origin = site_origin(address);
  if (origin.empty() || file.empty()) return false;
  // The whole state is loaded and written back, so the other sites' entries survive the save.
  site_settings::settings state = site_settings::load_settings(file).state;
  // An unchanged factor skips the write, so false does not always mean failure.
  if (site_settings::find_zoom(state, origin) == factor) return false;
  if (!site_settings::set_zoom(state, origin, factor)) return false;
  return site_settings::save_settings(file, state).empty();
}

}  // namespace qelto::platform::windows
