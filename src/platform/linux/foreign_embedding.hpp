// In the web process: the documents of the top-level document's origin that a frame of another
// origin embeds (directly or further down), reported to the page's view, which counts them as
// that frame (src/platform/linux/foreign_frames.hpp).
#pragma once

namespace qelto::platform::gtk {

// Call once, when the web-process extension is initialised.
void report_foreign_embedding();

}  // namespace qelto::platform::gtk
