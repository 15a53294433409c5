/*
 * Turns the start address and the application's fixed context into a window_spec, attaches the
 * policy hooks and hands it to the application. The hooks run after setup has returned, so they
 * capture by value and hold no reference to its locals.
 */
#include "src/shell/setup.hpp"

#include "config/local_origin.hpp"
#include "config/main_window.hpp"
#include "src/platform/fixed_context.hpp"
#include "src/policy/failed_load.hpp"
#include "src/policy/navigation_hooks.hpp"
#include "src/shell/fatal_report.hpp"
#include "src/url/url.hpp"
#include "src/values/parse_color.hpp"

namespace qelto {

std::optional<std::string> setup(platform::application& app, std::string_view start_address_text) {
  url::parse_result parsed = url::parse(start_address_text);
  if (!parsed) {
    fatal_fault("APP_START is a valid address: " + std::string(parsed.error().name));
  }
  // Reached only with a parsed address, as fatal_fault does not return. The value is moved out, so
  // parsed must not be read after this.
  const url::url start = std::move(parsed).value();
  // The hooks copy this pointer, not the application, so the application must outlive them.
  application_handle* const handle = &app;
  const fixed_context& context = app.context();

  platform::window_spec options;
  options.label = config::main_window::label;
  options.first_page = config::first_page;
  options.title = context.identity.product_name;
  options.inner_width = context.main_window.inner_width;
  options.inner_height = context.main_window.inner_height;
  options.min_inner_width = context.main_window.min_inner_width;
  options.min_inner_height = context.main_window.min_inner_height;
  options.background = values::parse_color(context.main_window.background);
  options.fullscreen = context.main_window.fullscreen;
  // Taken from the parsed address, so the window and the hooks work from the same one.
  options.start_address = std::string(start.href());
  options.navigation_hook = [handle, start](std::string_view target) {
    return policy::navigation_hook(*handle, start, target);
  };
  options.new_window_hook = [handle, start](std::string_view target) {
    policy::new_window_hook(*handle, start, target);
  };
  options.load_failed_hook = [start](std::string_view address, load_failure why) {
    return policy::load_failed_hook(start, address, why);
  };
  return app.create_window(std::move(options));
}

}  // namespace qelto
