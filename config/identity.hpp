// The fixed identity and settings of the application: one constant record, compiled in.
#pragma once

#include <string_view>

#include "qelto/config/brand_values.hpp"

namespace qelto::config {

struct identity_record {
  std::string_view product_name;
  std::string_view executable_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view authors;
  std::string_view description;
  std::string_view company_name;
};

inline constexpr identity_record identity{
    .product_name = brand::product_name,
    .executable_name = brand::executable_name,
    .version = brand::version,
    .identifier = brand::identifier,
    .package_name = brand::package_name,
    .authors = "",
    .description = "",
    .company_name = brand::company_name,
};

// Settings that mean something on our platforms; every other one keeps the platform's default.
struct settings_record {
  bool windows_declared_in_configuration;  // none: the setup step creates the main window
  bool content_security_policy;            // none, for release and development alike
  bool extra_page_response_headers;        // none: only the page request's two headers
  bool freeze_script_prototypes;           // off
  bool isolated_bridge;                    // off: page messages go straight to the shell
  bool tray_icon;                          // none
  bool local_file_protocol;                // absent: no local file but the built-in pages
  bool global_page_object;                 // not provided
};

inline constexpr settings_record settings{
    .windows_declared_in_configuration = false,
    .content_security_policy = false,
    .extra_page_response_headers = false,
    .freeze_script_prototypes = false,
    .isolated_bridge = false,
    .tray_icon = false,
    .local_file_protocol = false,
    .global_page_object = false,
};

}  // namespace qelto::config
