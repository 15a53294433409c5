// The fixed application context: built once by the context builder, then owned read-only by the
// application object for the life of the process.
#pragma once

#include <optional>
#include <span>

#include "config/grants.hpp"
#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/platform/interface_types.hpp"
#include "src/values/semantic_version.hpp"

namespace qelto {

struct fixed_context {
  config::identity_record identity;
  config::settings_record settings;
  values::semantic_version version;  // identity.version, parsed
  std::optional<platform::icon_image> default_window_icon;
  std::span<const config::grant> grants;  // the page bridge's grant table
  pages::page_table pages;                // the built-in pages under the local origin
};

}  // namespace qelto
