// The window module: the part of the layer that needs GTK and WebKitGTK, loaded only once this
// process is known to be the only instance, so that a second launch never loads either library.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "src/pages/page_request.hpp"
#include "src/platform/fixed_context.hpp"
#include "src/platform/platform.hpp"

namespace qelto::platform::gtk {

// What the window module takes from the shell's side of the process, as plain functions and
// texts, so that it links no shell library of its own.
struct shell_services {
  pages::page_response (*serve_page_request)(const pages::page_table& table,
                                             std::string_view requested_address);
  // The page bridge's answer text for one call text.
  std::string (*answer_bridge_call)(std::string_view call_text, std::string_view page_address,
                                    std::string_view window_label, std::string_view webview_label,
                                    std::span<const config::grant> grants, application_handle& app);
  // The navigation policy's pure verdict on a target text against the start address text (false
  // when either does not parse), for deciding ahead of the hook without handing anything off.
  bool (*is_allowed)(std::string_view target, std::string_view start);
  std::string_view bridge_handler_name;
  std::string_view page_bridge_script;
};

struct window_module_options {
  GApplication* app;  // owned by the builder; held while a window is open
  fixed_context context;
  shell_services services;
};

// The module's entry point, exported unmangled: sets up GTK and returns the application object,
// or null with `error` set.
using window_module_entry = application* (*)(window_module_options options, std::string& error);
inline constexpr const char* window_module_entry_name = "qelto_create_window_application";
// The module's file, in the folder of the executable.
inline constexpr const char* window_module_file = "libqelto_window_gtk.so";

// The shell's functions and texts for the module.
[[nodiscard]] shell_services window_module_services();

// Loads the module and makes the application object; the error text on failure.
[[nodiscard]] std::unique_ptr<application> load_window_module(window_module_options options,
                                                              std::string& error);

}  // namespace qelto::platform::gtk
