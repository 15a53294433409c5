// The thin per-OS layer, seen from the shell. Nothing of GTK, WebKit, Win32 or WebView2 appears
// here; src/platform/<os>/ implements these declarations for one system each.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/webview/interface_types.hpp"
#include "src/webview/load_failure.hpp"

namespace qelto {
struct fixed_context;  // src/platform/fixed_context.hpp
}

namespace qelto::platform {

struct window_spec {
  std::string label;       // of the window and of its web view
  std::string first_page;  // relative to the local origin
  std::string title;
  int inner_width = 0;  // logical pixels
  int inner_height = 0;
  int min_inner_width = 0;
  int min_inner_height = 0;
  rgba_colour background{};  // on the window and on the web view
  bool fullscreen = false;   // opens full screen, without a frame; F11 leaves and enters it
  // The start address the hooks judge against, for a platform whose web view must apply the
  // same pure verdict in another process before the navigation hook hears of a navigation.
  std::string start_address;
  // Every top-level navigation's target text: true lets it proceed, false cancels it.
  std::function<bool(std::string_view target)> navigation_hook;
  // Every request for a new window; the platform always refuses the new window itself.
  std::function<void(std::string_view target)> new_window_hook;
  // Every failed top-level load, with its address: true shows the first page again in place of
  // the web view's error page.
  std::function<bool(std::string_view address, load_failure why)> load_failed_hook;
};

// The running application object.
class application : public application_handle {
 public:
  // The fixed application context the application was built from, read-only for its life.
  [[nodiscard]] virtual const fixed_context& context() const = 0;
  // Creates a window with its web view and starts loading its first page; the error text on
  // failure (e.g. the per-user data folder cannot be created, the web-view runtime is missing).
  [[nodiscard]] virtual std::optional<std::string> create_window(window_spec options) = 0;
};

// Called on the main thread for each second launch; the arguments start with the program path.
using second_launch_handler = std::function<void(
    application_handle& app, std::vector<std::string> arguments, std::string working_directory)>;

// Runs once when the event loop is first ready; returns the error text on failure.
using setup_step = std::function<std::optional<std::string>(application& app)>;

class app_builder {
 public:
  app_builder();
  ~app_builder();
  app_builder(const app_builder&) = delete;
  app_builder& operator=(const app_builder&) = delete;

  // Registrations, set up in this order when the application is built.
  app_builder& register_single_instance(second_launch_handler handler);
  // The system opener, through which the shell hands addresses to the default handlers.
  app_builder& register_system_opener();
  app_builder& set_setup(setup_step step);

  // Creates the event loop and the application object and sets up the services in
  // registration order. A second instance hands over and ends the process here with status 0.
  // Returns the error's description when building fails.
  [[nodiscard]] std::optional<std::string> build(fixed_context context);

  // Runs the event loop on the calling thread; runs the setup step once when first ready.
  // Returns the process exit status when the loop ends (0 after the last window closed).
  // A setup step error is passed to `on_setup_error`, which does not return.
  int run(const std::function<void(const std::string& error)>& on_setup_error);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Starts `work` on a new thread named `name` with exactly `stack_bytes` of stack and waits for
// it. Returns the system's error text when the thread cannot be created.
[[nodiscard]] std::optional<std::string> run_on_thread(std::string_view name,
                                                       std::size_t stack_bytes,
                                                       std::function<void()> work);

// The calling thread's name, for fault reports.
[[nodiscard]] std::string current_thread_name();

// Ends the process at once through the system's fail-fast facility: nothing is unwound.
[[noreturn]] void fail_fast();

// The default window icon, or nothing when it cannot be loaded.
[[nodiscard]] std::optional<icon_image> load_default_window_icon();

}  // namespace qelto::platform
