// Builds the fixed application context, once per process, on the context-builder thread.
#pragma once

#include "config/identity.hpp"
#include "src/pages/page_table.hpp"
#include "src/platform/fixed_context.hpp"

namespace qelto {

// `identity` (a version that does not read as a semantic version is a fatal fault), the main
// window's settings, the default window icon (absent when it cannot be loaded), the grant table
// and `pages`.
[[nodiscard]] fixed_context build_fixed_context(const config::identity_record& identity,
                                                const pages::page_table& pages);

}  // namespace qelto
