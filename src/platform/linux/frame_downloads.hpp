// Downloads started by frames: one that a frame of another origin starts without the user's
// click in it is refused (src/webview/frame_download.hpp), and so is one of a document of the
// top-level document's origin below such a frame (src/platform/linux/foreign_frames.hpp); the
// top-level document's downloads, and a frame's after a click, go on as WebKit handles them.
#pragma once

#include <webkit/webkit.h>

namespace qelto::platform::gtk {

// To be attached before the navigation hooks: it sees each decision first and keeps out of the
// way of all but the downloads it refuses.
void attach_frame_download_check(WebKitWebView* view);

// For a download that no response was asked about (a link with the download attribute):
// whether it may go on, by the same rule, as the network session's download-started sees it.
[[nodiscard]] bool may_start_download(WebKitDownload* download);

}  // namespace qelto::platform::gtk
