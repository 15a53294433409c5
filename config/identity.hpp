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

}  // namespace qelto::config
