// Spell checking in the user's languages, kept off the start's path: the engine's spell checker
// loads its dictionaries on the UI thread, so it starts once the hosted application has shown.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

namespace qelto::platform::gtk {

// The dictionaries that the locale names (GLib's language names, best first): "de_DE.UTF-8" and
// "de_DE@euro" name "de_DE", "C" and "POSIX" name none; each name once.
[[nodiscard]] std::vector<std::string> dictionary_names(const char* const* language_names);

// Starts spell checking for `context` in the user's languages once the first page outside the
// built-in ones has finished loading in `view` and the view has drawn a frame after it (or, for a
// page whose load never finishes, a while after it committed). Where the locale names no
// dictionary, nothing is loaded. Once per context: later views find it started.
void start_spell_checking_after_first_page(WebKitWebView* view, WebKitWebContext* context);

}  // namespace qelto::platform::gtk
