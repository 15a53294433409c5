/*
 * Drives the start-up in a fixed order: services go onto the builder, a second thread makes the
 * context, the builder takes it, and the event loop runs. An error from the thread, the build or
 * the setup step ends in fatal_fault.
 */
#include "src/shell/run_shell.hpp"

#include <optional>
#include <string>

#include "src/platform/platform.hpp"
#include "src/shell/context_builder.hpp"
#include "src/shell/fatal_report.hpp"
#include "src/shell/register_services.hpp"
#include "src/shell/shell_constants.hpp"

namespace qelto {

int run_shell(std::string_view start_address_text, const pages::page_table& pages,
              const config::identity_record& identity, const config::window_settings& main_window) {
  platform::app_builder builder;
  register_services(builder, std::string(start_address_text));

  // Empty until the thread's function assigns it. The dereference at build relies on that function
  // having finished when run_on_thread returns without an error.
  std::optional<fixed_context> context;
  if (auto error = platform::run_on_thread(context_builder_thread_name, context_builder_stack_bytes,
                                           [&context, &identity, &pages, &main_window] {
                                             context = build_fixed_context(identity, pages);
                                             // Replaces the compiled-in settings that
                                             // build_fixed_context put in, so the caller's own
                                             // reach setup.
                                             context->main_window = main_window;
                                           })) {
    fatal_fault(std::string(thread_failure_text) + *error);
  }

  if (auto error = builder.build(std::move(*context))) {
    fatal_fault("error while running the app: " + *error);
  }
  return builder.run([](const std::string& error) {
    fatal_fault("Failed to setup app: error encountered during setup hook: " + error);
  });
}

}  // namespace qelto
