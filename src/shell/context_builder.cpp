/*
 * Checks the identity's version, then gathers the compiled-in configuration, the platform's window
 * icon and the caller's page table into one fixed_context value.
 */
#include "src/shell/context_builder.hpp"

#include <string>
#include <variant>

#include "src/platform/platform.hpp"
#include "src/shell/fatal_report.hpp"
#include "src/values/semantic_version.hpp"

namespace qelto {

fixed_context build_fixed_context(const config::identity_record& identity,
                                  const pages::page_table& pages) {
  // The version must read as a semantic version; nothing else needs its parts.
  const auto version = values::parse_semantic_version(identity.version);
  // The pointer is non-null only when parsing failed. fatal_fault does not return, so a context is
  // made only from an identity whose version parsed.
  if (const auto* error = std::get_if<values::semantic_version_error>(&version)) {
    fatal_fault("APP_VERSION is a semantic version: " + error->reason);
  }
  return fixed_context{
      .identity = identity,
      .main_window = config::main_window::settings,
      .default_window_icon = platform::load_default_window_icon(),
      .grants = config::grants,
      .pages = pages,
  };
}

}  // namespace qelto
