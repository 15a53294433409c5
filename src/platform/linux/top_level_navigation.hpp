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
// request, each redirect and each reload), for each navigation stopped before it starts (see
// below), and for each top-level navigation to an about: address, which sends no request. Sent to
// the web context, since a page that WebKit moves to a new web process (on a navigation to another
// site) can reach neither its view nor, by its identifier, which view it belongs to before it is
// shown; so each web context serves one view. GVariant "(sbs)": the target address, whether the
// extension already cancelled it (the pure verdict refused it), and the referrer that the engine
// sent with it (empty when none), which names the document that started it.
inline constexpr const char* top_level_navigation_message = "qelto-top-level-navigation";
inline constexpr const char* top_level_navigation_type = "(sbs)";

// Window module -> web process, with a reply, for each navigation that the UI process is asked
// about: GVariant "(s)", its target. In a page whose top-level document holds no frame, every
// navigation is the top-level document's: the extension then applies the verdict at once, and a
// refused one is reported (as cancelled) and answered "stop", so the engine never starts loading
// it (no new web process, no connection). Otherwise the answer is "go on", and the request
// check decides. Reply: GVariant "(b)", whether to stop.
inline constexpr const char* navigation_question_message = "qelto-navigation-question";
inline constexpr const char* navigation_question_type = "(s)";
inline constexpr const char* navigation_answer_type = "(b)";

// Web process -> window module, to the page's view (which shows the page by then), for each
// document of a frame that has the top-level document's origin but a frame of another origin
// above it: GVariant "(s)", its address.
inline constexpr const char* foreign_embedded_document_message = "qelto-foreign-embedded-document";
inline constexpr const char* foreign_embedded_document_type = "(s)";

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
