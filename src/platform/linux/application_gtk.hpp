// The running application on GTK: owns the fixed context, the web profile and the windows, and
// holds the GApplication while a window is open.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "src/platform/fixed_context.hpp"
#include "src/platform/linux/gobject_ref.hpp"
#include "src/platform/linux/session_end.hpp"
#include "src/platform/linux/site_store.hpp"
#include "src/platform/linux/web_profile.hpp"
#include "src/platform/linux/web_window_gtk.hpp"
#include "src/platform/linux/window_module.hpp"
#include "src/platform/platform.hpp"

namespace qelto::platform::gtk {

class application_gtk final : public application {
 public:
  explicit application_gtk(window_module_options options);
  // Closes what is still open and ends the profile, waiting a bounded time for the engine to
  // write it out.
  ~application_gtk() override;

  [[nodiscard]] web_window* find_window(std::string_view label) override;
  void open_with_system(std::string_view address) override;
  [[nodiscard]] std::optional<std::string> create_window(window_spec options) override;

  [[nodiscard]] const fixed_context& context() const override { return *context_; }

 private:
  GApplication* app_;  // owned by the builder's state, which outlives this object
  // On the heap so that the local-scheme handler can keep a pointer to the page table.
  std::unique_ptr<const fixed_context> context_;
  shell_services services_;
  // Created with the first window, after this process is known to be the only instance.
  std::optional<web_profile> profile_;
  // The profile's answers to permission questions and zoom levels, with the profile.
  std::unique_ptr<site_store> sites_;
  bool icon_installed_ = false;  // the default window icon, once the first window is realized
  std::map<std::string, std::unique_ptr<web_window_gtk>, std::less<>> windows_;
  // SIGTERM, SIGINT, SIGHUP and the session's end take the close button's careful close.
  session_end_watch session_end_;
};

}  // namespace qelto::platform::gtk
