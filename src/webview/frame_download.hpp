// Whether a download that a frame starts may go on. A frame of another origin than the top-level
// document (an advertisement, a widget) may save a file only right after the user acted in it; a
// download of the top-level document, or of a frame of the document's own origin, always may.
#pragma once

#include <optional>
#include <string_view>

namespace qelto {

// `frame_origin`: the serialised origin of the document that started it, none when unknown
// (which counts as another origin). `top_origin`: the top-level document's.
[[nodiscard]] constexpr bool may_frame_download(std::string_view top_origin,
                                                std::optional<std::string_view> frame_origin,
                                                bool user_activated) {
  if (user_activated) return true;
  return frame_origin.has_value() && !top_origin.empty() && *frame_origin == top_origin;
}

}  // namespace qelto
