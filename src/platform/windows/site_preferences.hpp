// What the WebView2 adapter decides about sites, apart from the SDK: which permission requests
// are denied without a question, the user agent with the product in it, and the zoom level kept
// per origin in the site settings' file (src/site_settings), the one state the web view's
// callbacks share, read and written whole each time.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qelto::platform::windows {

// PermissionRequested: WebView2 asks the user, naming the origin, and keeps the answer in the
// profile by itself. A request of a page or frame (`requesting_uri`) that the navigation policy
// (`is_allowed`) would not show in the window is denied without a question, as on Linux; true
// then. A request without an origin counts as refused.
[[nodiscard]] bool denies_permission(const std::function<bool(std::string_view)>& is_allowed,
                                     std::string_view requesting_uri);

// The origin of `address` as the site settings key it ("https://host[:port]"), or empty when it
// has none (about:blank, data:, an address that does not parse).
[[nodiscard]] std::string site_origin(std::string_view address);

// The zoom factor kept in `file` for the origin of `address`: 1 when none is kept, when the
// address has no origin, or when the file is missing (a damaged file is set aside, as at start
// on Linux).
[[nodiscard]] double kept_zoom(const std::filesystem::path& file, std::string_view address);

// Keeps `factor` for the origin of `address` in `file` (forgotten at 1): the file is read,
// changed and replaced atomically. Nothing is written when the file already holds that factor,
// the address has no origin, or the factor is outside the kept range. True when it was written.
bool keep_zoom(const std::filesystem::path& file, std::string_view address, double factor);

}  // namespace qelto::platform::windows
