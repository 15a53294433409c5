// The fixed application context: built once by the context builder, then owned read-only by the
// application object for the life of the process.
#pragma once

#include <optional>
#include <span>

#include "config/grants.hpp"
#include "config/identity.hpp"
#include "config/main_window.hpp"
#include "src/pages/page_table.hpp"
#include "src/webview/interface_types.hpp"

namespace qelto {

struct fixed_context {
  config::identity_record identity;
  config::window_settings main_window;  // what the setup step sets on the main window
  std::optional<platform::icon_image> default_window_icon;
  std::span<const config::grant> grants;  // the page bridge's grant table
  pages::page_table pages;                // the built-in pages under the local origin
};

}  // namespace qelto
