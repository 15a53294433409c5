// The content type of a built-in page: from its bytes first, then from the request path.
#pragma once

#include <string_view>

namespace qelto::pages {

// The type that the bytes themselves tell (MIME Sniffing Standard signatures: HTML after
// leading white space, and the common image formats), or empty when they tell nothing.
[[nodiscard]] std::string_view sniff_content_type(std::string_view body);

// The type for the extension of `path`'s last segment, "text/html" when not recognised.
[[nodiscard]] std::string_view content_type_for_extension(std::string_view path);

// The body's type as the page request sends it: a path ending in ".svg" always goes by its
// extension; otherwise the content decides, then the extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path, std::string_view body);

}  // namespace qelto::pages
