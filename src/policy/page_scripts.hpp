// The script the shell places into pages, as a fixed text compiled in from
// src/policy/page_bridge.js.
//
// A platform layer registers it to run at document start: page_bridge_script() defines the
// non-enumerable, frozen `window.__qelto_invoke(cmd, args)` over the platform's transport (see
// src/policy/page_bridge.hpp). No script takes link clicks: links meant for a new window reach
// the platform's new-window request and so the new-window hook.
#pragma once

#include <string_view>

namespace qelto::policy {

[[nodiscard]] std::string_view page_bridge_script();

}  // namespace qelto::policy
