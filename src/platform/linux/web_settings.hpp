// The web platform that a hosted application finds in the window, as WebView2 gives it by
// default: the storage API with its origin-private file system, the page's languages from the
// locale, and a user agent that names the product (spell checking is started later:
// spell_checking.hpp).
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <string_view>

namespace qelto::platform::gtk {

// `navigator.storage` (persist, persisted, estimate), the origin-private file system with
// writable streams (and with sync access handles in workers, which this engine refuses to open),
// which this engine ships switched off; the page's languages; and
// the product's name and version added to the engine's user agent.
void apply_web_settings(WebKitWebView* view, std::string_view product_name,
                        std::string_view version);

// The user agent that apply_web_settings gives a view, for the shell's own requests.
[[nodiscard]] std::string product_user_agent(std::string_view product_name,
                                             std::string_view version);

// `navigator.language(s)` and Accept-Language: the user's languages (as GLib reads them from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG) as tags that Intl accepts, "en-US" in a bare "C" or
// "POSIX" locale. Left to itself the engine hands the page "C", which Intl refuses.
void set_page_languages(WebKitWebContext* context);

}  // namespace qelto::platform::gtk
