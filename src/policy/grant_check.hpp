// The page bridge's grant check: a pure decision whether one call may run, against the grant
// table of config/grants.hpp.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "config/grants.hpp"
#include "src/json/value.hpp"

namespace qelto::policy {

// The granted open-URL call: the parser's serialisation of its `url` argument.
struct open_url_call {
  std::string address;
};

// A refused call and the text the page's promise is rejected with.
struct call_refusal {
  std::string text;
};

using grant_decision = std::variant<open_url_call, call_refusal>;

// Local when the page address has the local page scheme or the local page host; unknown when it
// does not parse (no grant covers an unknown page); remote otherwise.
[[nodiscard]] config::page_origin_kind page_origin_of(std::string_view page_address);

// True when `command` is "<service>.<name>" for one of the bridge's services and a non-empty
// name.
[[nodiscard]] bool is_service_command(std::string_view command);

// A service command that no grant covers: "Command <name> not allowed by ACL". A name without a
// service: "Command <name> not found". The open-URL command is granted only to the window and
// web view labelled "main", and only with a `url` string argument that parses to an address of
// a hand-off scheme; anything else gets the ACL text.
[[nodiscard]] grant_decision check_grant(std::string_view command, const json::object& args,
                                         config::page_origin_kind page,
                                         std::string_view window_label,
                                         std::string_view webview_label);

}  // namespace qelto::policy
