/*
 * Both hooks parse the target text, stop if that fails, and let the navigation policy choose
 * between the main window and open_external.
 */
#include "src/policy/navigation_hooks.hpp"

#include "config/main_window.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/policy/open_external.hpp"

namespace qelto::policy {

bool navigation_hook(application_handle& app, const url::url& start, std::string_view target_text) {
  const url::parse_result target = url::parse(target_text);
  if (!target) return false;
  if (is_allowed(target.value(), start)) return true;
  // The navigation is cancelled whether or not the hand-off reaches the system.
  open_external(app, target.value());
  return false;
}

void new_window_hook(application_handle& app, const url::url& start, std::string_view target_text) {
  const url::parse_result target = url::parse(target_text);
  if (!target) return;
  if (!is_allowed(target.value(), start)) {
    open_external(app, target.value());
    return;
  }
  // Looked up on each request; without a main window the allowed address is dropped.
  if (web_window* main_window = app.find_window(config::main_window::label)) {
    // The parser's serialisation, so the navigation hook sees exactly the address judged here.
    main_window->load_url(target.value().href());
  }
}

}  // namespace qelto::policy
