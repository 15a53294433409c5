// Whether a brand's accent text is exactly one CSS colour value (CSS Color Module Level 4).
#pragma once

#include <string_view>

namespace qelto::build {

// True for a hex colour (#rgb, #rgba, #rrggbb, #rrggbbaa), a named colour, "transparent",
// "currentcolor", or an rgb()/rgba()/hsl()/hsla() function in its comma or space syntax.
// Nothing around the value is allowed, not even white space.
[[nodiscard]] bool is_one_css_colour(std::string_view text);

}  // namespace qelto::build
