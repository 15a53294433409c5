// What the window module is handed from the shell's side of the process.
#include "src/pages/page_request.hpp"
#include "src/platform/linux/window_module.hpp"
#include "src/policy/navigation_policy.hpp"
#include "src/policy/page_bridge.hpp"
#include "src/policy/page_scripts.hpp"
#include "src/url/url.hpp"

namespace qelto::platform::gtk {
namespace {

// The policy's answer object becomes JSON text here, so what crosses to the window module is a
// plain string.
std::string answer_bridge_text(std::string_view call_text, std::string_view page_address,
                               std::string_view window_label, std::string_view webview_label,
                               std::span<const config::grant> grants, application_handle& app) {
  return policy::answer_bridge_call(call_text, page_address, window_label, webview_label, grants,
                                    app)
      .to_json();
}

// Parses the start address anew on each call. One that does not parse makes every target refused,
// and the && keeps value() from being called on a failed parse.
bool is_allowed_text(std::string_view target, std::string_view start) {
  const url::parse_result parsed_start = url::parse(start);
  return parsed_start && policy::is_allowed_address(target, parsed_start.value());
}

}  // namespace

// The table holds plain function addresses with no captured state; the script is fetched anew by
// each call.
shell_services window_module_services() {
  return shell_services{
      .serve_page_request = &pages::serve_page_request,
      .answer_bridge_call = &answer_bridge_text,
      .is_allowed = &is_allowed_text,
      .bridge_handler_name = policy::page_bridge_handler_name,
      .page_bridge_script = policy::page_bridge_script(),
  };
}

}  // namespace qelto::platform::gtk
