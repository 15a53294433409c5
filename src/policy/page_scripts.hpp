// The scripts the shell places into pages, as fixed texts compiled in from
// src/policy/page_bridge.js and src/policy/link_click.js.
//
// A platform layer registers both to run at document start, the bridge helper first:
//   1. page_bridge_script(): defines the non-enumerable, frozen `window.__qelto_invoke(cmd,
//      args)` over the platform's transport (see src/policy/page_bridge.hpp);
//   2. link_click_script(): takes clicks on links meant for a new tab or window (target
//      exactly "_blank", or Ctrl/Shift held) to an http, https, mailto or tel address and sends
//      them to the open-URL command. It checks itself that it runs in the top-level document,
//      so registering it for frames too (as WebView2 does) is harmless.
#pragma once

#include <string_view>

namespace qelto::policy {

[[nodiscard]] std::string_view page_bridge_script();
[[nodiscard]] std::string_view link_click_script();

}  // namespace qelto::policy
