// What the window module and its web-process extension agree on. WebKitGTK's UI process does not
// say which frame a navigation is for; the extension, inside each web process, recognises the
// requests of the top-level document and tells the window module about each one.
#pragma once

#include <string_view>

namespace qelto::platform::gtk {

// The extension's folder, beside the executable, and its file there. WebKit loads every module
// in that folder into each web process.
inline constexpr std::string_view web_extension_folder = "web-extensions";
inline constexpr std::string_view web_extension_file = "libqelto_web_extension.so";

// Initialisation data of each web process: GVariant "(s)", the start address text.
inline constexpr const char* web_extension_data_type = "(s)";

// Web process -> window module, once for each request of the top-level document (its first
// request, each redirect and each reload), and for each top-level navigation to an about:
// address, which sends no request. Sent to the web context, since a page that WebKit moves to a
// new web process (on a navigation to another site) can reach neither its view nor, by its
// identifier, which view it belongs to before it is shown; so each web context serves one view.
// GVariant "(sb)": the target address and whether the extension already cancelled the request
// (the pure verdict refused it).
inline constexpr const char* top_level_navigation_message = "qelto-top-level-navigation";
inline constexpr const char* top_level_navigation_type = "(sb)";

// Window module -> web process, with a reply: whether the page's top-level document holds any
// frame now. A page without frames can navigate none but its top-level document, so the window
// module can then put a navigation to the hook at once, before the engine starts loading.
// Reply: GVariant "(b)".
inline constexpr const char* has_frames_message = "qelto-has-frames";
inline constexpr const char* has_frames_type = "(b)";

// A cancelled request is sent on to this address instead, which the engine refuses without any
// network access, so the load fails and the window keeps its page. (A request the extension
// drops outright would make the engine show an empty document instead.)
inline constexpr std::string_view cancelled_navigation_address = "qelto-cancelled:navigation";

// The document that an address names: the address without its fragment. In a serialised
// address the first "#" always begins the fragment (anywhere else it is percent-encoded).
constexpr std::string_view document_address(std::string_view address) {
  return address.substr(0, address.find('#'));
}

}  // namespace qelto::platform::gtk
