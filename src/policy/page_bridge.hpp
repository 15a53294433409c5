// The page bridge, shell side: one call in as text, one answer out as text. The platform layers
// only move these strings; the grant check and the command run here.
//
// Page -> shell: one JSON text
//   {"id": <integer 0..2^53-1>, "cmd": "<command name>", "args": {<named arguments>}}
// e.g. {"id":1,"cmd":"window.close","args":{}}
//
// Shell -> page: one JSON text
//   {"id": <the call's id>, "ok": true, "value": <the command's result>}
//   {"id": <the call's id, or null when unreadable>, "ok": false, "error": "<refusal text>"}
// The page helper (src/policy/page_bridge.js) resolves the call's promise with `value`, or
// rejects it with an Error whose message is `error`.
//
// Transports:
//   WebKitGTK: the page calls
//     window.webkit.messageHandlers.qelto_bridge.postMessage(<call text>)
//   with a script message handler named page_bridge_handler_name registered with a reply; the
//   shell replies with the answer text as a JavaScript string (a reply, never an error reply).
//   WebView2: the page calls window.chrome.webview.postMessage(<call text>); the shell posts
//   the answer text back (as a string or as JSON) and the helper matches it by id.
// The page address is the calling document's address as the platform knows it; the labels are
// those of the calling window and web view.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/grants.hpp"
#include "src/webview/interface_types.hpp"

namespace qelto::policy {

// Name of the WebKitGTK script message handler the helper posts to.
inline constexpr std::string_view page_bridge_handler_name = "qelto_bridge";

// Refusal text for a call text that is not a well-formed message; ": " and the reader's reason
// (e.g. "invalid-id") follow it.
inline constexpr std::string_view malformed_call_text = "Malformed bridge call";

struct bridge_answer {
  std::optional<std::uint64_t> id;  // the call's id; none when it could not be read
  bool ok = false;
  std::string value = "null";  // the result's JSON text when ok
  std::string error;           // the refusal text when not ok

  // The answer as the page receives it.
  [[nodiscard]] std::string to_json() const;
};

// Reads the call and checks its grant against `grants` (the fixed context's table). The shell
// runs no command, so every call gets an answer with ok = false: malformed, not found or not
// allowed. `app` is what a command would act on.
[[nodiscard]] bridge_answer answer_bridge_call(
    std::string_view call_text, std::string_view page_address, std::string_view window_label,
    std::string_view webview_label, std::span<const config::grant> grants, application_handle& app);

}  // namespace qelto::policy
