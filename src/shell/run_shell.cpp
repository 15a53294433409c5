#include "src/shell/run_shell.hpp"

#include <optional>
#include <string>

#include "src/platform/platform.hpp"
#include "src/shell/context_builder.hpp"
#include "src/shell/fatal_report.hpp"
#include "src/shell/second_launch.hpp"
#include "src/shell/setup.hpp"

namespace qelto {
namespace {

constexpr std::size_t context_builder_stack_bytes = std::size_t{8} * 1024 * 1024;
constexpr std::string_view context_builder_thread_name = "build-context";

}  // namespace

int run_shell(std::string_view start_address_text, const pages::page_table& pages,
              const config::identity_record& identity) {
  platform::app_builder builder;
  builder.register_single_instance(on_second_launch)
      .register_system_opener()
      .set_setup([start_address = std::string(start_address_text)](platform::application& app) {
        return setup(app, start_address);
      });

  std::optional<fixed_context> context;
  if (auto error = platform::run_on_thread(
          context_builder_thread_name, context_builder_stack_bytes,
          [&context, &identity, &pages] { context = build_fixed_context(identity, pages); })) {
    fatal_fault("unable to create thread with 8MiB stack: " + *error);
  }

  if (auto error = builder.build(std::move(*context))) {
    fatal_fault("error while running the app: " + *error);
  }
  return builder.run([](const std::string& error) {
    fatal_fault("Failed to setup app: error encountered during setup hook: " + error);
  });
}

}  // namespace qelto
