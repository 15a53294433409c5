// The page bridge's grant check: a pure decision whether one call may run, against a grant
// table (the program's own, config/grants.hpp, is empty and reaches the check through the fixed
// context).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/grants.hpp"

namespace qelto::policy {

// A call that a grant covers.
struct granted_call {
  std::string command;
};

// A refused call and the text the page's promise is rejected with.
struct call_refusal {
  std::string text;
};

using grant_decision = std::variant<granted_call, call_refusal>;

// Local when the page address has the local page scheme or the local page host; unknown when it
// does not parse (no grant covers an unknown page); remote otherwise.
[[nodiscard]] config::page_origin_kind page_origin_of(std::string_view page_address);

// True when `command` is "<service>.<name>" for one of the bridge's services and a non-empty
// name.
[[nodiscard]] bool is_service_command(std::string_view command);

// A name without a service: "Command <name> not found". A service command that no grant of
// `table` (the application's, from its fixed context) covers (same command, the page's kind, the
// exact window and web-view labels): "Command <name> not allowed by ACL".
[[nodiscard]] grant_decision check_grant(std::string_view command, config::page_origin_kind page,
                                         std::string_view window_label,
                                         std::string_view webview_label,
                                         std::span<const config::grant> table);

}  // namespace qelto::policy
