// The services the shell registers with the application builder, in their order: the
// single-instance service with the shell's second-launch handler, the system opener, then the
// setup step that opens the main window.
#pragma once

#include <string>
#include <utility>

#include "src/platform/platform.hpp"
#include "src/shell/second_launch.hpp"
#include "src/shell/setup.hpp"

namespace qelto {

// `Builder` is platform::app_builder in the product; tests pass one that records the calls.
template <typename Builder>
void register_services(Builder& builder, std::string start_address) {
  builder.register_single_instance(on_second_launch)
      .register_system_opener()
      .set_setup([start_address = std::move(start_address)](platform::application& app) {
        return setup(app, start_address);
      });
}

}  // namespace qelto
